#pragma once
// Small helpers for the fixed-layout inputs the grant commitment and the
// review fingerprint hash, and for the windows added to Unix milliseconds.
#include <cstdint>
#include <limits>
#include <string>

namespace velmar::document_crypto {

// `value` in its last `bytes` bytes, big-endian.
inline void append_big_endian(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace velmar::document_crypto
