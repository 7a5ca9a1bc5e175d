/*
 * Holds a device's document keys for use and checks the public keys of others. A secret is built
 * from an age identity and a signing seed, after which it signs, opens mailbox payloads and gives
 * out its public part. The checks on ids, recipients and signing keys are separate functions, so
 * that cards, records and approvals apply the same rules.
 */
#include "document_crypto/document_keys.hpp"

#include <sodium.h>

#include "document_crypto/age_strict.hpp"
#include "document_crypto/package_digest.hpp"

namespace velmar::document_crypto {
namespace {

// Bounds the work spent on unchecked text; a standard recipient has 62 characters.
constexpr std::size_t kMaxRecipientText = 128;

}  // namespace

// Tests the high four bits of byte 6 and the high two bits of byte 8: 0x4A and 0xBF pass, while
// 0x1A or 0xC0 in those places fails.
bool is_v4(const Uuid& id) { return (id[6] & 0xF0) == 0x40 && (id[8] & 0xC0) == 0x80; }

Result<age::X25519Recipient, CryptoFailure> parse_recipient(std::string_view text) {
  if (text.size() > kMaxRecipientText) return fail(CryptoFailure::InvalidKey);
  const auto recipient = age::recipient_from_text(text);
  // Only the standard form: the same key in upper case is another text.
  if (!recipient || age::recipient_text(*recipient) != text) return fail(CryptoFailure::InvalidKey);
  return *recipient;
}

bool valid_signing_key(const SigningKey& key) { return crypto_core_ed25519_is_valid_point(key.data()) == 1; }

bool verify_signature(const SigningKey& key, std::string_view message, const Signature& signature) {
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

// Stops at the first fault. Bad ids give InvalidIdentity; a bad environment, recipient or signing
// key gives InvalidKey.
Result<Ok, CryptoFailure> DocumentPublic::validate() const {
  if (environment >= kEnvironments) return fail(CryptoFailure::InvalidKey);
  if (!is_v4(company_id) || !is_v4(user_id) || !is_v4(device_id)) return fail(CryptoFailure::InvalidIdentity);
  VELMAR_TRY_VOID(parse_recipient(recipient));
  if (!valid_signing_key(signing_key)) return fail(CryptoFailure::InvalidKey);
  return Ok{};
}

Result<DocumentSecret, CryptoFailure> DocumentSecret::from_custodian(std::uint8_t environment, const Uuid& company_id,
                                                                     const Uuid& user_id, const Uuid& device_id,
                                                                     age::X25519Identity identity,
                                                                     std::span<const unsigned char, 32> seed) {
  if (environment >= kEnvironments) return fail(CryptoFailure::InvalidKey);
  if (!is_v4(company_id) || !is_v4(user_id) || !is_v4(device_id)) return fail(CryptoFailure::InvalidIdentity);
  DocumentSecret secret(std::move(identity));
  secret.environment_ = environment;
  secret.company_id_ = company_id;
  secret.user_id_ = user_id;
  secret.device_id_ = device_id;
  // Kept on the heap, so moving the secret passes on a pointer and leaves no copy of the key
  // behind. A moved-from secret has no key and must not be asked to sign.
  secret.signing_secret_ = std::make_unique<age::WipedArray<64>>();
  crypto_sign_seed_keypair(secret.signing_public_.data(), secret.signing_secret_->data(), seed.data());
  return secret;
}

DocumentPublic DocumentSecret::public_part() const {
  // The values follow the declaration order of DocumentPublic. The three ids have the same type,
  // so a swapped pair would still compile.
  return {age::recipient_text(identity_.recipient()), company_id_, user_id_, device_id_, signing_public_, environment_};
}

// Signs the message as given and adds no tag; a caller that needs its signatures kept apart from
// others must put its own tag in front, as the card code does.
Signature DocumentSecret::sign(std::string_view message) const {
  Signature signature;
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), signing_secret_->data());
  return signature;
}

Signature DocumentSecret::sign_mailbox(std::string_view envelope) const {
  // The signature is over the 32-byte digest, not the envelope, so a verifier has to compute the
  // same digest first.
  const Digest digest = mailbox_digest(envelope);
  return sign({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

Result<age::WipedBytes, CryptoFailure> DocumentSecret::open_mailbox(std::string_view payload,
                                                                   std::size_t limit) const {
  // The header is checked before the identity is used on the payload at all.
  VELMAR_TRY_VOID(require_strict_age_header(payload));
  return open_strict(identity_, payload, limit);
}

}  // namespace velmar::document_crypto
