#include "document_crypto/package_digest.hpp"

#include <sodium.h>

namespace velmar::document_crypto {
namespace {

// Fourteen characters and the zero byte; every device uses the same text.
constexpr std::string_view kMailboxTag{"VelmarMailbox1\0", 15};

}  // namespace

Digest sha256(std::string_view bytes) {
  Digest out;
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

Digest mailbox_digest(std::string_view envelope) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(kMailboxTag.data()), kMailboxTag.size());
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(envelope.data()), envelope.size());
  Digest out;
  crypto_hash_sha256_final(&state, out.data());
  return out;
}

}  // namespace velmar::document_crypto
