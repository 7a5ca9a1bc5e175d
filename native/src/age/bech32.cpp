/*
 * Turns bytes into checksummed text and back by regrouping eight-bit bytes into five-bit groups,
 * each written as one kCharset character. Both directions run polymod over the same sequence:
 * expanded prefix, data groups, six checksum groups. Encoding picks those six so that the result
 * is 1, and decoding accepts no other result.
 */
#include "age/bech32.hpp"

#include <sodium.h>

#include <cstdint>

namespace velmar::age {
namespace {

constexpr std::string_view kCharset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// The state is thirty bits wide. Each step shifts its top five bits out and folds them back in
// through one kGen word per set bit, so early values still affect the end.
std::uint32_t polymod(const std::vector<unsigned char>& values) {
  constexpr std::uint32_t kGen[] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t chk = 1;
  for (unsigned char v : values) {
    const std::uint32_t top = chk >> 25;
    chk = ((chk & 0x1ffffff) << 5) ^ v;
    for (int i = 0; i < 5; ++i)
      if ((top >> i) & 1) chk ^= kGen[i];
  }
  return chk;
}

// High three bits of each character, a zero, then the low five bits, so that each value fits a
// group: "age" gives 3 3 3 0 1 7 5.
std::vector<unsigned char> hrp_expand(std::string_view hrp) {
  std::vector<unsigned char> out;
  for (char c : hrp) out.push_back(static_cast<unsigned char>(c) >> 5);
  out.push_back(0);
  for (char c : hrp) out.push_back(static_cast<unsigned char>(c) & 31);
  return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Key texts are secrets: the working copies of their data are wiped.
struct WipeOnExit {
  // A reference, so the wiper must be declared after its vector: it is then destroyed first, while
  // the buffer still exists.
  std::vector<unsigned char>& bytes;
  ~WipeOnExit() { sodium_memzero(bytes.data(), bytes.size()); }
};

}  // namespace

std::string bech32_encode(std::string_view hrp, std::span<const unsigned char> bytes) {
  std::vector<unsigned char> groups;
  // Full size up front, since regrowth would free an unwiped copy: 32 bytes take 52 data groups
  // and six of checksum.
  groups.reserve((bytes.size() * 8 + 4) / 5 + 6);
  std::vector<unsigned char> values = hrp_expand(hrp);
  values.reserve(values.size() + groups.capacity());
  const WipeOnExit wipe_values{values}, wipe_groups{groups};
  unsigned acc = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      groups.push_back((acc >> bits) & 31);
    }
  }
  // 32 bytes leave one bit over, which becomes the top bit of a last group padded with four zeros.
  if (bits > 0) groups.push_back((acc << (5 - bits)) & 31);

  values.insert(values.end(), groups.begin(), groups.end());
  values.insert(values.end(), 6, 0);
  const std::uint32_t mod = polymod(values) ^ 1;
  for (int i = 0; i < 6; ++i) groups.push_back((mod >> (5 * (5 - i))) & 31);

  std::string out(hrp);
  out.reserve(hrp.size() + 1 + groups.size());
  out += '1';
  for (unsigned char g : groups) out += kCharset[g];
  return out;
}

std::optional<Bech32Data> bech32_decode(std::string_view text) {
  bool has_lower = false, has_upper = false;
  for (char c : text) {
    if (c < 33 || c > 126) return std::nullopt;
    has_lower |= c >= 'a' && c <= 'z';
    has_upper |= c >= 'A' && c <= 'Z';
  }
  if (has_lower && has_upper) return std::nullopt;
  // The character '1' is not in kCharset, so the last one is the separator even if the prefix
  // holds others. Six characters must follow it, which keeps the later removal of the checksum
  // groups in range.
  const auto sep = text.rfind('1');
  if (sep == std::string_view::npos || sep == 0 || sep + 7 > text.size()) return std::nullopt;

  std::string hrp_lower;
  for (char c : text.substr(0, sep)) hrp_lower += lower(c);
  std::vector<unsigned char> values = hrp_expand(hrp_lower);
  std::vector<unsigned char> groups;
  values.reserve(values.size() + text.size() - sep - 1);  // no regrowth leaves a copy behind
  groups.reserve(text.size() - sep - 1);
  const WipeOnExit wipe_values{values}, wipe_groups{groups};
  for (char c : text.substr(sep + 1)) {
    const auto at = kCharset.find(lower(c));
    if (at == std::string_view::npos) return std::nullopt;
    groups.push_back(static_cast<unsigned char>(at));
  }
  values.insert(values.end(), groups.begin(), groups.end());
  if (polymod(values) != 1) return std::nullopt;
  groups.resize(groups.size() - 6);

  Bech32Data out{std::string(text.substr(0, sep)), {}};
  out.bytes.reserve(groups.size() * 5 / 8);
  unsigned acc = 0;
  int bits = 0;
  for (unsigned char g : groups) {
    acc = (acc << 5) | g;
    bits += 5;
    // At most seven bits are waiting when five arrive, so one group never completes more than one
    // byte.
    if (bits >= 8) {
      bits -= 8;
      out.bytes.push_back((acc >> bits) & 0xff);
    }
  }
  // Leftover bits are padding: fewer than five, all zero.
  if (bits >= 5 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace velmar::age
