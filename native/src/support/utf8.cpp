/*
 * Checks, repairs, decodes and encodes UTF-8. One private scanner judges multi-byte sequences both
 * for the validity check, which stops at the first bad one, and for the repair, which swaps each
 * bad piece for U+FFFD and reads on. Decoding and encoding a single scalar do no checking of their
 * own and lean on the caller's promise.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace velmar {

namespace {
// Length of the valid sequence starting at s[i], or 0 with `consumed` set to
// the maximal invalid subpart to replace.
std::size_t sequence_at(const unsigned char* s, std::size_t n, std::size_t i, std::size_t& consumed) {
  unsigned char c = s[i];
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF start no sequence and leave `len` at 0. The narrowed
  // second-byte range refuses overlong forms after E0 and F0, surrogates after ED, and values past
  // U+10FFFF after F4.
  if (c < 0x80) len = 1;
  else if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
  if (len == 0) { consumed = 1; return 0; }
  std::size_t j = 1;
  for (; j < len && i + j < n; ++j) {
    unsigned char b = s[i + j];
    unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  // At least 1, so callers always move on. For E2 82 41 the loop stops at 41 with j = 2: the two
  // bytes become one replacement and 41 is read afresh.
  consumed = j;
  return j == len ? len : 0;
}
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    // Text is mostly ASCII: skip it 32, then eight bytes at a time.
    while (i + 32 <= n) {
      std::uint64_t w[4];
      std::memcpy(w, s + i, 32);
      // A set top bit means a non-ASCII byte somewhere in the block; `i` stays put and the smaller
      // steps below narrow it down.
      if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) break;
      i += 32;
    }
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) { ++i; continue; }
    std::size_t consumed = 0;
    if (sequence_at(s, n, i, consumed) == 0) return false;
    i += consumed;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  // Nearly every text is valid already: one check and one copy.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Only a first size: a lone bad byte grows to three.
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    std::size_t consumed = 0;
    if (std::size_t len = sequence_at(s, n, i, consumed)) out.append(bytes.substr(i, len));
    else out += "\xEF\xBF\xBD";
    i += consumed;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t next_scalar(std::string_view valid, std::size_t& i) {
  const auto b = static_cast<unsigned char>(valid[i]);
  // Reads `len` bytes with no bounds check, hence the need for valid text. For E2 82 AC, `len` is
  // 3, the mask 0x0F keeps 2, and the loop gives 0x82, then 0x20AC.
  const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = len == 1 ? b : (b & (0x7F >> len));
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
  i += len;
  return c;
}

}  // namespace velmar
