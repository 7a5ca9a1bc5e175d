#pragma once
// ChaCha20-Poly1305 as RFC 8439 gives it, for the payload's chunks under one
// key. OpenSSL's form is used for the bulk of a file: on current processors
// it runs several times faster than libsodium's, and the two interoperate.
#include <openssl/types.h>

#include <array>
#include <cstddef>

#include "age/wiped_bytes.hpp"

namespace velmar::age {

inline constexpr std::size_t kChunkTagSize = 16;
using ChunkNonce = std::array<unsigned char, 12>;

class ChunkCipher {
 public:
  explicit ChunkCipher(const WipedArray<32>& key);
  ~ChunkCipher();
  ChunkCipher(const ChunkCipher&) = delete;
  ChunkCipher& operator=(const ChunkCipher&) = delete;

  // Seals `size` bytes of `plain` into `sealed` (room for `size` + the tag).
  bool seal(unsigned char* sealed, const unsigned char* plain, std::size_t size, const ChunkNonce& nonce);
  // Opens `sealed_size` bytes (tag included) into `plain`; false when they do
  // not authenticate, and then `plain` may hold unauthenticated bytes that
  // the caller must discard.
  bool open(unsigned char* plain, const unsigned char* sealed, std::size_t sealed_size, const ChunkNonce& nonce);

 private:
  EVP_CIPHER_CTX* ctx_;
  const WipedArray<32>& key_;
};

}  // namespace velmar::age
