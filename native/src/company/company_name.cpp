#include "company/company_name.hpp"

#include <cstddef>

#include "fs/white_space.hpp"
#include "support/utf8.hpp"

namespace velmar::company {

namespace {

constexpr std::size_t kMaxNameUnits = 80;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool valid_name(std::string_view text) {
  if (!is_valid_utf8(text) || trim_white_space(text).empty()) return false;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_scalar(text, i);
    if (is_control(c)) return false;
    units += c > 0xFFFF ? 2 : 1;
    if (units > kMaxNameUnits) return false;
  }
  return true;
}

}  // namespace velmar::company
