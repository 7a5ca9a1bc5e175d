/*
 * Checks the UTF-8 first, then decodes once and refuses at the first control character or excess
 * unit.
 */
#include "trust/member_name.hpp"

#include <cstddef>

#include "support/utf8.hpp"
#include "support/white_space_char.hpp"

namespace velmar::trust {

namespace {

constexpr std::size_t kMaxNameUnits = 80;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool valid_member_name(std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  std::size_t units = 0;
  // Stays true for empty text, which is therefore refused.
  bool blank = true;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_scalar(text, i);
    if (is_control(c)) return false;
    blank = blank && is_white_space(c);
    // 40 characters past U+FFFF make 80 units and pass; a 41st makes 82.
    units += c > 0xFFFF ? 2 : 1;
    if (units > kMaxNameUnits) return false;
  }
  return !blank;
}

}  // namespace velmar::trust
