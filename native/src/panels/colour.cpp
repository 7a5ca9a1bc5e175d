/*
 * Turns hexadecimal text into a colour with parts from 0 to 1 and full alpha. The text is decoded
 * and its length checked before any digit is read, so spaces, a 0x and trailing characters all
 * count towards the six.
 */
#include "panels/colour.hpp"

#include <string>
#include <vector>

#include "support/utf8.hpp"

namespace velmar::panels {
namespace {

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The scanner's white space: the Unicode spaces and line ends.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

std::optional<Colour> colour_from_hex(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = lossy_utf8(value.get_ref<const std::string&>());
  if (!text.empty() && text.front() == '#') text.erase(0, 1);
  // Six characters as the page's texts count them (UTF-16 units), not
  // six bytes.
  std::vector<char32_t> chars;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    chars.push_back(next_scalar(text, i));
    units += chars.back() > 0xffff ? 2 : 1;
  }
  if (units != 6) return std::nullopt;
  std::size_t at = 0;
  while (at < chars.size() && is_space(chars[at])) ++at;
  // The prefix is skipped only when a digit follows it; "0xff00" then reads as 0x00ff00, which is
  // green.
  if (at + 2 < chars.size() && chars[at] == '0' && (chars[at + 1] == 'x' || chars[at + 1] == 'X') &&
      hex_digit(chars[at + 2]) >= 0)
    at += 2;
  unsigned number = 0;
  bool any = false;
  for (; at < chars.size() && hex_digit(chars[at]) >= 0; ++at) {
    // At most six digits get here, so the number fits in 24 bits. Fewer fill the low end: "12 456"
    // stops at the space and gives 0x12, a dark blue.
    number = number * 16 + static_cast<unsigned>(hex_digit(chars[at]));
    any = true;
  }
  if (!any) return std::nullopt;
  return Colour{((number >> 16) & 0xff) / 255.0, ((number >> 8) & 0xff) / 255.0, (number & 0xff) / 255.0, 1};
}

}  // namespace velmar::panels
