/*
 * Recognizes and writes the lower-case hyphenated text of a UUID. The writer sets no version or
 * variant bits, so its output passes the check only if the 16 bytes already carry them.
 */
#include "support/uuid_text.hpp"

#include <cstddef>

namespace velmar {

bool is_lower_uuid_v4(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (i == 14) {
      if (c != '4') return false;
    } else if (i == 19) {
      // These four digits are those whose top two bits are 10.
      if (c != '8' && c != '9' && c != 'a' && c != 'b') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string uuid_text(std::span<const unsigned char, 16> id) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Bytes 4, 6, 8 and 10 follow 8, 12, 16 and 20 digits, which puts the hyphens at 8, 13, 18 and
    // 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[id[i] >> 4];
    out += digits[id[i] & 0x0f];
  }
  return out;
}

}  // namespace velmar
