#include "panels/colour.hpp"

#include <string>

namespace velmar::panels {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<Colour> colour_from_hex(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = value.get<std::string>();
  if (!text.empty() && text.front() == '#') text.erase(0, 1);
  if (text.size() != 6) return std::nullopt;
  std::size_t at = 0;
  while (at < text.size() && is_space(text[at])) ++at;
  if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
      at + 2 < text.size() && hex_digit(text[at + 2]) >= 0)
    at += 2;
  unsigned number = 0;
  bool any = false;
  for (; at < text.size() && hex_digit(text[at]) >= 0; ++at) {
    number = number * 16 + static_cast<unsigned>(hex_digit(text[at]));
    any = true;
  }
  if (!any) return std::nullopt;
  return Colour{((number >> 16) & 0xff) / 255.0, ((number >> 8) & 0xff) / 255.0, (number & 0xff) / 255.0, 1};
}

}  // namespace velmar::panels
