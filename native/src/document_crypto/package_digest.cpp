#include "document_crypto/package_digest.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace velmar::document_crypto {
namespace {

// Fourteen characters and the zero byte; every device uses the same text.
constexpr std::string_view kMailboxTag{"VelmarMailbox1\0", 15};

// OpenSSL's SHA-256 uses the processor's SHA instructions where it has
// them; packages hash their megabyte several times on each side.
Digest digest_of(std::string_view tag, std::string_view bytes) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Digest out;
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1 || EVP_DigestUpdate(ctx, tag.data(), tag.size()) != 1 ||
      EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) != 1 || EVP_DigestFinal_ex(ctx, out.data(), nullptr) != 1)
    std::abort();  // only out of memory: no digest may stand in for a wrong one
  EVP_MD_CTX_free(ctx);
  return out;
}

}  // namespace

Digest sha256(std::string_view bytes) { return digest_of({}, bytes); }

Digest mailbox_digest(std::string_view envelope) { return digest_of(kMailboxTag, envelope); }

}  // namespace velmar::document_crypto
