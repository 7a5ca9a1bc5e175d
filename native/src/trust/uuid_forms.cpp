/*
 * Turns UUID text into 16 bytes, telling the form by its length and leaving the digits to one
 * shared parser. The accepted lengths, 32, 36, 38 and 45, differ, so no text is tried as two
 * forms. The version and variant bits are not looked at here.
 */
#include "trust/uuid_forms.hpp"

#include <cstddef>

namespace velmar::trust {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only `a` is folded, so `b` must already be in lower case.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// 32 digits, with hyphens at 8, 13, 18 and 23 when `hyphens` is set.
std::optional<Uuid> parse_digits(std::string_view text, bool hyphens) {
  // The exact size also bounds the writes below: 36 characters less 4 hyphens, or 32 plain ones,
  // leave 32 digits, so nibble / 2 ends at 15.
  if (text.size() != (hyphens ? 36u : 32u)) return std::nullopt;
  Uuid id{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_value(text[i]);
    if (v < 0) return std::nullopt;
    // An even nibble fills the high half: "4f" first stores 0x40, then ORs in 0x0f to give 0x4f.
    id[nibble / 2] = static_cast<std::uint8_t>(id[nibble / 2] | (nibble % 2 ? v : v << 4));
    ++nibble;
  }
  return id;
}

}  // namespace

std::optional<Uuid> parse_uuid_text(std::string_view text, UrnPrefix prefix) {
  constexpr std::string_view urn = "urn:uuid:";
  if (text.size() == 32) return parse_digits(text, false);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return parse_digits(text.substr(1, 36), true);
  if (text.size() == urn.size() + 36) {
    const std::string_view head = text.substr(0, urn.size());
    const bool matches = prefix == UrnPrefix::either_case ? ascii_iequal(head, urn) : head == urn;
    return matches ? parse_digits(text.substr(urn.size()), true) : std::nullopt;
  }
  // Texts of other lengths, and 38 characters without both braces, also land here and fail the
  // size check.
  return parse_digits(text, true);
}

}  // namespace velmar::trust
