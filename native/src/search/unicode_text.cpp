#include "search/unicode_text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velmar::search {

// Both run over every file a search reads. They work in blocks of a fixed
// size so that the compiler turns each block into a few vector operations
// even at -O2, where it leaves loops of unknown length scalar.
constexpr std::size_t kBlock = 32;

bool is_ascii(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Folded into one block and reduced once: reducing every block cost more
  // than the folding.
  unsigned char high[kBlock] = {};
  for (; i + kBlock <= n; i += kBlock) {
    unsigned char block[kBlock];
    std::memcpy(block, p + i, kBlock);
    for (std::size_t j = 0; j < kBlock; ++j) high[j] |= block[j];
  }
  unsigned char any = 0;
  for (std::size_t j = 0; j < kBlock; ++j) any |= high[j];
  for (; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
  return (any & 0x80) == 0;
}

namespace {
unsigned char lower_ascii_char(unsigned char c) {
  return static_cast<unsigned char>(c | (static_cast<unsigned char>(c - 'A') < 26 ? 0x20 : 0));
}

void lower_ascii_span(char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    unsigned char block[kBlock];
    std::memcpy(block, p + i, kBlock);
    for (std::size_t j = 0; j < kBlock; ++j) block[j] = lower_ascii_char(block[j]);
    std::memcpy(p + i, block, kBlock);
  }
  for (; i < n; ++i) p[i] = static_cast<char>(lower_ascii_char(static_cast<unsigned char>(p[i])));
}

// The end of the ASCII run that starts at `i`, eight bytes at a time.
std::size_t ascii_run_end(const char* s, std::size_t i, std::size_t n) {
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}
}  // namespace

void lower_ascii_in_place(std::string& text) { lower_ascii_span(text.data(), text.size()); }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  lower_ascii_in_place(out);
  return out;
}

std::string lower_unicode(std::string_view text) {
  if (is_ascii(text)) return lower_ascii(text);
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // "" is the root locale: no Turkish or Lithuanian tailoring.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                            nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

std::string lower_unicode_folding_sigma(std::string_view text) {
  if (is_ascii(text)) return lower_ascii(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    const auto run = static_cast<int32_t>(ascii_run_end(text.data(), static_cast<std::size_t>(i), text.size()));
    if (run > i) {
      const auto from = out.size();
      out.append(text.data() + i, static_cast<std::size_t>(run - i));
      lower_ascii_span(out.data() + from, out.size() - from);
      i = run;
      if (i == n) break;
    }
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
      // Not UTF-8: kept as it is, as the full mapping leaves it.
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
      continue;
    }
    // The one character whose full lower case is longer than its simple one.
    if (c == 0x130) {
      out += "i\xCC\x87";
      continue;
    }
    UChar32 lower = u_tolower(c);
    if (lower == 0x3C2) lower = 0x3C3;
    char bytes[U8_MAX_LENGTH];
    int32_t len = 0;
    U8_APPEND_UNSAFE(bytes, len, lower);
    out.append(bytes, static_cast<std::size_t>(len));
  }
  return out;
}

namespace {
// Length of the White_Space run at the start of text.
std::size_t leading_space(std::string_view text) {
  int32_t i = 0;
  const auto n = static_cast<int32_t>(text.size());
  while (i < n) {
    int32_t next = i;
    UChar32 c;
    U8_NEXT(text.data(), next, n, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    i = next;
  }
  return static_cast<std::size_t>(i);
}

std::size_t trailing_space(std::string_view text) {
  auto i = static_cast<int32_t>(text.size());
  while (i > 0) {
    int32_t prev = i;
    UChar32 c;
    U8_PREV(text.data(), 0, prev, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    i = prev;
  }
  return text.size() - static_cast<std::size_t>(i);
}
}  // namespace

std::string_view trim_white_space_start(std::string_view text) { return text.substr(leading_space(text)); }

std::string_view trim_white_space(std::string_view text) {
  text = trim_white_space_start(text);
  return text.substr(0, text.size() - trailing_space(text));
}

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace velmar::search
