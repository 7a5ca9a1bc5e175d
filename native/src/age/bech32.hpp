#pragma once
// Bech32 (BIP 173) as the age key texts use it: the original checksum and no
// upper bound on the length.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::age {

struct Bech32Data {
  std::string hrp;  // as written: the caller decides which case it accepts
  std::vector<unsigned char> bytes;
};

// Lower-case text of `hrp` (lower case) and `bytes`.
std::string bech32_encode(std::string_view hrp, std::span<const unsigned char> bytes);
// None for mixed case, a bad character or separator, a bad checksum or
// padding bits that are not zero.
std::optional<Bech32Data> bech32_decode(std::string_view text);

}  // namespace velmar::age
