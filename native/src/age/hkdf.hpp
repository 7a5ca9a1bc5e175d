#pragma once
// HKDF with SHA-256 (RFC 5869), built on libsodium's HMAC-SHA256; the
// libsodium of Debian 12 has no HKDF of its own.
#include <cstddef>
#include <span>
#include <string_view>

namespace velmar::age {

// Fills `out` (at most 255 × 32 bytes) from the input key material, the salt
// (empty means the all-zero salt) and the context text.
void hkdf_sha256(std::span<const unsigned char> ikm, std::span<const unsigned char> salt, std::string_view info,
                 std::span<unsigned char> out);

}  // namespace velmar::age
