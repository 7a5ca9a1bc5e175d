/*
 * Trims and splits UTF-8 text at white space, returning views into the caller's bytes, which must
 * outlive them. Both walk by code point through one decoder that never fails: a malformed byte
 * becomes a one-byte U+FFFD, so it stays in the text and the walk still advances.
 */
#include "support/white_space.hpp"

#include <cstdint>

#include "support/white_space_char.hpp"

namespace velmar {

namespace {

// The code point starting at `i` and its length; a malformed byte counts
// as one non-blank unit.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the text counts as malformed too.
  if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
  char32_t c = len == 1 ? b : (b & (0x7F >> len));
  for (std::size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (cont & 0x3F);
  }
  return {c, len};
}

// Length of the code point that ends at `end` (exclusive).
std::size_t last_length(std::string_view s, std::size_t end) {
  // Steps back over at most three continuation bytes. For a final E3 80 80 it stops at E3, which
  // decodes to length 3 and reaches `end` exactly; when the lengths disagree, the last byte stands
  // alone.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  auto [c, len] = decode_at(s, start);
  return start + len == end ? len : 1;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    auto [c, len] = decode_at(text, 0);
    if (!is_white_space(c)) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    std::size_t len = last_length(text, text.size());
    auto [c, got] = decode_at(text, text.size() - len);
    if (got != len || !is_white_space(c)) break;
    text.remove_suffix(len);
  }
  return text;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, len] = decode_at(text, i);
    if (is_white_space(c)) {
      // With two blanks in a row `i` equals `start`, so no empty word is added.
      if (i > start) words.push_back(text.substr(start, i - start));
      start = i + len;
    }
    i += len;
  }
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

}  // namespace velmar
