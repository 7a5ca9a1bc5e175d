#include "age/base64.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace velmar::age {
namespace {

void append_encoded(std::string& out, std::span<const unsigned char> bytes, int variant) {
  const std::size_t at = out.size();
  const std::size_t room = sodium_base64_ENCODED_LEN(bytes.size(), variant);  // with the closing NUL
  out.resize(at + room);
  sodium_bin2base64(out.data() + at, room, bytes.data(), bytes.size(), variant);
  out.resize(out.size() - 1);
}

// libsodium's decoder takes any byte from 0x80 up for a letter, so such a
// text is refused first. The whole text is looked at, so the check takes the
// same time for every text of a given length.
bool is_ascii(std::string_view text) {
  unsigned char seen = 0;
  for (const char c : text) seen |= static_cast<unsigned char>(c);
  return (seen & 0x80) == 0;
}

bool append_decoded(std::vector<unsigned char>& out, std::string_view text, int variant) {
  if (!is_ascii(text)) return false;
  const std::size_t at = out.size();
  out.resize(at + text.size() / 4 * 3 + 3);
  std::size_t written = 0;
  // No end pointer: libsodium then fails unless the whole text was consumed.
  const bool ok = sodium_base642bin(out.data() + at, out.size() - at, text.data(), text.size(), nullptr, &written,
                                    nullptr, variant) == 0;
  out.resize(at + (ok ? written : 0));
  return ok;
}

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's six bits, placed where its position in a group of four
// puts them, or a bit above all 24 for a character outside the alphabet
// (padding included): a group decodes by four look-ups and one test.
constexpr std::uint32_t kNotBase64 = 1u << 24;
using DecodeTable = std::array<std::uint32_t, 256>;
constexpr std::array<DecodeTable, 4> kDecodeTables = [] {
  std::array<DecodeTable, 4> tables{};
  for (std::size_t position = 0; position < 4; ++position) {
    tables[position].fill(kNotBase64);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i)
      tables[position][static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::uint32_t>(i)
                                                                         << (6 * (3 - position));
  }
  return tables;
}();

// Whole groups of four alphabet characters; false at anything else.
bool decode_whole_groups(unsigned char* out, std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::uint32_t faults = 0;
  for (std::size_t i = 0; i < text.size(); i += 4, out += 3) {
    const std::uint32_t group = kDecodeTables[0][in[i]] | kDecodeTables[1][in[i + 1]] |
                                kDecodeTables[2][in[i + 2]] | kDecodeTables[3][in[i + 3]];
    faults |= group;
    out[0] = static_cast<unsigned char>(group >> 16);
    out[1] = static_cast<unsigned char>(group >> 8);
    out[2] = static_cast<unsigned char>(group);
  }
  return (faults & kNotBase64) == 0;
}

// The two characters of every twelve bits: a group of three bytes encodes
// by two look-ups.
constexpr std::array<std::array<char, 2>, 4096> kEncodePairs = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kBase64Alphabet[i >> 6], kBase64Alphabet[i & 63]};
  return pairs;
}();

}  // namespace

std::size_t encode_public_base64_padded_at(char* out, std::span<const unsigned char> bytes) {
  const unsigned char* in = bytes.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  char* at = out;
  for (std::size_t i = 0; i < whole; i += 3, at += 4) {
    const unsigned group = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
    std::memcpy(at, kEncodePairs[group >> 12].data(), 2);
    std::memcpy(at + 2, kEncodePairs[group & 0xfff].data(), 2);
  }
  if (const std::size_t left = bytes.size() - whole) {
    const unsigned group = unsigned(in[whole]) << 16 | (left == 2 ? unsigned(in[whole + 1]) << 8 : 0u);
    at[0] = kBase64Alphabet[group >> 18];
    at[1] = kBase64Alphabet[(group >> 12) & 63];
    at[2] = left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    at[3] = '=';
    at += 4;
  }
  return static_cast<std::size_t>(at - out);
}

std::optional<std::size_t> decode_public_base64_padded_at(unsigned char* out, std::size_t room, std::string_view text) {
  if (text.size() % 4 == 0 && text.size() / 4 * 3 <= room && decode_whole_groups(out, text)) return text.size() / 4 * 3;
  // Padding, a stray character or a short text: the strict decoder decides.
  if (!is_ascii(text)) return std::nullopt;
  std::size_t written = 0;
  if (sodium_base642bin(out, room, text.data(), text.size(), nullptr, &written, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  return written;
}

std::string base64_raw(std::span<const unsigned char> bytes) {
  std::string out;
  append_encoded(out, bytes, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  return out;
}

std::optional<std::vector<unsigned char>> decode_base64_raw(std::string_view text) {
  std::vector<unsigned char> out;
  if (!append_decoded(out, text, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)) return std::nullopt;
  return out;
}

void append_base64_padded(std::string& out, std::span<const unsigned char> bytes) {
  append_encoded(out, bytes, sodium_base64_VARIANT_ORIGINAL);
}

bool append_decoded_base64_padded(std::vector<unsigned char>& out, std::string_view text) {
  return append_decoded(out, text, sodium_base64_VARIANT_ORIGINAL);
}

}  // namespace velmar::age
