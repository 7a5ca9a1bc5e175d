/*
 * Seals and opens single chunks with one OpenSSL context that is set up again with key and nonce
 * on every call, so no state carries over between chunks. Setup failures surface as false from
 * seal or open, not from the constructor.
 */
#include "age/chunk_cipher.hpp"

#include <openssl/evp.h>

#include <climits>

namespace velmar::age {
namespace {

const EVP_CIPHER* chacha20_poly1305() {
  // Fetched once, on first use, and kept for the life of the process; a failed fetch stays null,
  // which both callers test.
  static const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  return cipher;
}

}  // namespace

// Only a reference to the key is kept, so the key must outlive this object.
ChunkCipher::ChunkCipher(const WipedArray<32>& key) : ctx_(EVP_CIPHER_CTX_new()), key_(key) {}

// Freeing the context wipes the key schedule it holds.
ChunkCipher::~ChunkCipher() { EVP_CIPHER_CTX_free(ctx_); }

bool ChunkCipher::seal(unsigned char* sealed, const unsigned char* plain, std::size_t size, const ChunkNonce& nonce) {
  int written = 0;
  int last = 0;
  // OpenSSL takes lengths as int, hence the bound. The tag exists only after the final step, so it
  // is fetched last and lands right behind the ciphertext.
  return ctx_ && chacha20_poly1305() && size <= INT_MAX &&
         EVP_EncryptInit_ex2(ctx_, chacha20_poly1305(), key_.data(), nonce.data(), nullptr) == 1 &&
         EVP_EncryptUpdate(ctx_, sealed, &written, plain, static_cast<int>(size)) == 1 &&
         EVP_EncryptFinal_ex(ctx_, sealed + written, &last) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_GET_TAG, kChunkTagSize, sealed + size) == 1;
}

bool ChunkCipher::open(unsigned char* plain, const unsigned char* sealed, std::size_t sealed_size,
                       const ChunkNonce& nonce) {
  // The first test keeps the subtraction from wrapping; exactly 16 bytes is a valid empty chunk.
  if (sealed_size < kChunkTagSize || sealed_size - kChunkTagSize > INT_MAX) return false;
  const std::size_t size = sealed_size - kChunkTagSize;
  // The tag is only read: OpenSSL's interface takes it through a non-const pointer.
  auto* tag = const_cast<unsigned char*>(sealed + size);
  int written = 0;
  int last = 0;
  // The tag must be set before the final step, which is where it is compared.
  return ctx_ && chacha20_poly1305() &&
         EVP_DecryptInit_ex2(ctx_, chacha20_poly1305(), key_.data(), nonce.data(), nullptr) == 1 &&
         EVP_DecryptUpdate(ctx_, plain, &written, sealed, static_cast<int>(size)) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_TAG, kChunkTagSize, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx_, plain + written, &last) == 1;
}

}  // namespace velmar::age
