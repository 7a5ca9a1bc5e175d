/*
 * Converts comparison codes between typed text, grouped display and raw bytes. comparison_code
 * forgives spacing and case and returns the digits in upper case, while code_from_hex accepts
 * nothing but the digits; both rely on hex_value giving -1 for any other character.
 */
#include "device_verification_ui/comparison_code.hpp"

#include "support/utf8.hpp"

namespace velmar::device_verification_ui {

namespace {

constexpr std::size_t kDigits = 64;
constexpr std::size_t kMaxTypedUnits = 256;
constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t utf16_units(std::string_view valid) {
  std::size_t units = 0;
  // next_scalar moves i forward; a scalar above 0xFFFF needs a surrogate pair.
  for (std::size_t i = 0; i < valid.size();) units += next_scalar(valid, i) > 0xFFFF ? 2 : 1;
  return units;
}

std::optional<std::string> comparison_code(std::string_view typed) {
  // Validity is tested first because utf16_units requires it. Blanks count towards the limit.
  if (typed.empty() || !is_valid_utf8(typed) || utf16_units(typed) > kMaxTypedUnits) return std::nullopt;
  std::string code;
  code.reserve(kDigits);
  for (char c : typed) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // A 65th digit is refused here, before it is stored.
    if (hex_value(c) < 0 || code.size() == kDigits) return std::nullopt;
    code.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (code.size() != kDigits) return std::nullopt;
  return code;
}

std::string formatted_code(std::string_view code) {
  std::string out;
  for (std::size_t group = 0; group * 8 < code.size(); ++group) {
    // Groups run from 0 to 7 for a full code, so the line breaks before the fifth.
    if (group > 0) out.push_back(group == 4 ? '\n' : ' ');
    out.append(code.substr(group * 8, 8));
  }
  return out;
}

std::string code_hex(const CodeBytes& code) {
  std::string out;
  out.reserve(kDigits);
  for (std::uint8_t b : code) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

std::optional<CodeBytes> code_from_hex(std::string_view hex) {
  if (hex.size() != kDigits) return std::nullopt;
  CodeBytes out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(hex[2 * i]);
    const int lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "A3" gives 10 << 4 | 3, which is 163.
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

}  // namespace velmar::device_verification_ui
