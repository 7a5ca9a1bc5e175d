#pragma once
// Devices, contexts and packages for the document crypto suites: fresh keys
// for each device, every identifier a random version-4 UUID.
#include <sodium.h>

#include <string>
#include <vector>

#include "cbor/encoder.hpp"
#include "document_crypto/document_card.hpp"
#include "document_crypto/package.hpp"

namespace velmar::document_crypto::test {

inline Uuid random_v4() {
  Uuid id;
  randombytes_buf(id.data(), id.size());
  id[6] = (id[6] & 0x0F) | 0x40;
  id[8] = (id[8] & 0x3F) | 0x80;
  return id;
}

inline DocumentSecret device(const Uuid& company, const Uuid& user, std::uint8_t environment = 1) {
  std::array<unsigned char, 32> seed;
  randombytes_buf(seed.data(), seed.size());
  return std::move(DocumentSecret::from_custodian(environment, company, user, random_v4(),
                                                  age::X25519Identity::generate(), seed))
      .value();
}

// The device's own signed card.
inline DocumentCard card_of(const DocumentSecret& secret) {
  return DocumentCard::decode(as_chars(secret.sign_document_card())).value();
}

// A company with `count` devices of distinct users; the first one writes.
struct Company {
  Uuid id = random_v4();
  std::vector<DocumentSecret> devices;
  age::X25519Identity recovery = age::X25519Identity::generate();

  explicit Company(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) devices.push_back(device(id, random_v4()));
  }
  const DocumentSecret& writer() const { return devices.front(); }
  std::vector<DocumentPublic> recipients() const {
    std::vector<DocumentPublic> out;
    for (const auto& d : devices) out.push_back(d.public_part());
    return out;
  }
  std::string recovery_text() const { return age::recipient_text(recovery.recipient()); }
  Context context() const {
    Context c;
    randombytes_buf(c.grant_commitment.data(), c.grant_commitment.size());
    c.company_id = id;
    c.document_id = random_v4();
    c.transfer_id = random_v4();
    c.creator_user_id = writer().user_id();
    c.writer_user_id = writer().user_id();
    c.writer_device_id = writer().device_id();
    c.revision = 3;
    c.package_revision = 2;
    c.expires_ms = 1'900'000'000'000;
    c.environment = writer().environment();
    return c;
  }
  Result<std::string, CryptoFailure> seal(const Context& c, std::string content) const {
    return document_crypto::seal(c, "notes.md", std::move(content), recipients(), recovery_text(), writer());
  }
};

// A package for `context` over `ciphertext`, signed by `signer` the way any
// writer signs, whatever the ciphertext holds.
inline std::string signed_package(const Context& context, std::string_view ciphertext, const DocumentSecret& signer) {
  const std::string encoding = context.encode(ciphertext);
  const Signature signature = signer.sign(std::string("Velmar document package signature 1\0", 36) + encoding);
  canonical::Encoder out;
  out.head(canonical::kArray, 3);
  out.bytes(encoding);
  out.bytes(as_chars(signature));
  out.bytes(ciphertext);
  return out.take();
}

}  // namespace velmar::document_crypto::test
