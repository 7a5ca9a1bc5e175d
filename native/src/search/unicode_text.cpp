#include "search/unicode_text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velmar::search {

bool is_ascii(std::string_view text) {
  // Eight bytes at a time: this runs over every file a search reads.
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ull) == 0;
}

void lower_ascii_in_place(std::string& text) {
  // Branch-free, so the compiler can vectorise it.
  for (auto& c : text) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(u | (static_cast<unsigned char>(u - 'A') < 26 ? 0x20 : 0));
  }
}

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
