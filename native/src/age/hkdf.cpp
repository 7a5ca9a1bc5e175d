/*
 * Derives key bytes in two stages: the salt and input key are condensed into one 32-byte key,
 * which then drives a chain of HMAC blocks until the output is full. One HMAC state is reused,
 * initialised afresh for each computation.
 */
#include "age/hkdf.hpp"

#include <sodium.h>

#include <algorithm>

#include "age/wiped_bytes.hpp"

namespace velmar::age {

void hkdf_sha256(std::span<const unsigned char> ikm, std::span<const unsigned char> salt, std::string_view info,
                 std::span<unsigned char> out) {
  // An empty span may have a null pointer, so a real address is passed along with the zero length.
  static const unsigned char kNoKey = 0;
  crypto_auth_hmacsha256_state state;
  // Extract: PRK = HMAC(salt, IKM). An empty HMAC key equals the all-zero salt.
  WipedArray<crypto_auth_hmacsha256_BYTES> prk;
  crypto_auth_hmacsha256_init(&state, salt.empty() ? &kNoKey : salt.data(), salt.size());
  crypto_auth_hmacsha256_update(&state, ikm.data(), ikm.size());
  crypto_auth_hmacsha256_final(&state, prk.data());
  // Expand: T(i) = HMAC(PRK, T(i-1) | info | i).
  WipedArray<crypto_auth_hmacsha256_BYTES> block;
  std::size_t done = 0;
  // A 40-byte output takes two rounds, the second giving only 8 bytes. The counter is a single
  // byte, hence the limit of 255 blocks.
  for (unsigned char counter = 1; done < out.size(); ++counter) {
    crypto_auth_hmacsha256_init(&state, prk.data(), prk.size());
    if (counter > 1) crypto_auth_hmacsha256_update(&state, block.data(), block.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(info.data()), info.size());
    crypto_auth_hmacsha256_update(&state, &counter, 1);
    crypto_auth_hmacsha256_final(&state, block.data());
    const std::size_t take = std::min(block.size(), out.size() - done);
    std::copy_n(block.data(), take, out.data() + done);
    done += take;
  }
  sodium_memzero(&state, sizeof state);
}

}  // namespace velmar::age
