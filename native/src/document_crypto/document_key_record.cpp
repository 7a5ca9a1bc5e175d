/*
 * Turns a device's key pair into one fixed-size record and back, and names the account the record
 * is filed under. Encoding writes the scope, the age texts and the signing pair at fixed offsets,
 * then a checksum over all of them. Decoding rebuilds the expected prefix from the caller's scope
 * and compares it, tests the checksum, and then derives each public half again from its private
 * half. Only when all of these agree is a usable secret built.
 */
#include "document_crypto/document_key_record.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "support/utf8.hpp"
#include "support/uuid_text.hpp"
#include "trust/ed25519.hpp"

namespace velmar::document_crypto {
namespace {

constexpr std::string_view kKeyMagic = "VLDK";
constexpr unsigned char kKeyVersion = 1;
// Hashed before the record so that its checksum is never one of anything else.
constexpr std::string_view kKeyChecksumTag{"Velmar document device key record v1 sum\0", 41};
// Counts the explicit zero byte at the end of the tag, which the given length of 41 keeps inside
// the view.
static_assert(kKeyChecksumTag.size() == 41 && kKeyChecksumTag.back() == 0);

// The fields lie end to end: prefix 0 to 53, identity 54 to 127, recipient 128 to 189, public key
// 190 to 221, seed 222 to 253, and then the checksum up to 285.
constexpr std::size_t kKeyPrefixBytes = 54, kKeyIdentityAt = 54, kKeyIdentityBytes = 74, kKeyRecipientAt = 128,
                      kKeyRecipientBytes = 62, kKeyPublicAt = 190, kKeySeedAt = 222;
static_assert(kKeySeedAt + 32 == kKeyRecordChecked && kKeyRecordChecked + 32 == kKeyRecordBytes);

// Shared by encoding and decoding, so the magic, version, environment and ids are written and
// compared in one form. A change here makes records already stored unreadable.
std::array<unsigned char, kKeyPrefixBytes> record_prefix(const DocumentKeyScope& scope) {
  std::array<unsigned char, kKeyPrefixBytes> out{};
  std::memcpy(out.data(), kKeyMagic.data(), 4);
  out[4] = kKeyVersion;
  out[5] = scope.environment();
  std::copy(scope.company_id().begin(), scope.company_id().end(), out.begin() + 6);
  std::copy(scope.user_id().begin(), scope.user_id().end(), out.begin() + 22);
  std::copy(scope.device_id().begin(), scope.device_id().end(), out.begin() + 38);
  return out;
}

}  // namespace

Result<DocumentKeyScope, DocumentKeyFailure> DocumentKeyScope::make(std::uint8_t environment, const Uuid& company_id,
                                                                    const Uuid& user_id, const Uuid& device_id) {
  if (!is_v4(company_id) || !is_v4(user_id) || !is_v4(device_id)) return fail(DocumentKeyFailure::Invalid);
  DocumentKeyScope scope;
  scope.environment_ = environment;
  scope.company_id_ = company_id;
  scope.user_id_ = user_id;
  scope.device_id_ = device_id;
  return scope;
}

std::string_view DocumentKeyScope::environment_name() const {
  return environment_ == kProduction ? "production" : "staging";
}

std::string DocumentKeyScope::account_suffix() const {
  return std::string(environment_name()) + "-" + uuid_text(company_id_) + "-" + uuid_text(user_id_) + "-" +
         uuid_text(device_id_);
}

std::string document_key_account(const DocumentKeyScope& scope) {
  return "company-document-device-v1-" + scope.account_suffix();
}

// The tag and the bytes are fed to one running hash, which equals hashing them joined together but
// needs no joined copy of the secret bytes.
Digest key_record_checksum(std::span<const unsigned char> checked) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(kKeyChecksumTag.data()), kKeyChecksumTag.size());
  crypto_hash_sha256_update(&state, checked.data(), checked.size());
  Digest out;
  crypto_hash_sha256_final(&state, out.data());
  return out;
}

Result<std::unique_ptr<KeyRecord>, DocumentKeyFailure> encode_key_record(const DocumentKeyScope& scope,
                                                                          const age::X25519Identity& identity,
                                                                          std::span<const unsigned char, 32> seed) {
  const age::WipedBytes identity_text = identity.text();
  const std::string recipient = age::recipient_text(identity.recipient());
  // The lengths are checked before the copies below, which take fixed sizes and would otherwise
  // read past a shorter text or cut a longer one.
  if (identity_text.size() != kKeyIdentityBytes || recipient.size() != kKeyRecipientBytes)
    return fail(DocumentKeyFailure::Invalid);
  auto record = std::make_unique<KeyRecord>();
  auto& bytes = record->bytes;
  const auto prefix = record_prefix(scope);
  std::copy(prefix.begin(), prefix.end(), bytes.begin());
  std::memcpy(bytes.data() + kKeyIdentityAt, identity_text.data(), kKeyIdentityBytes);
  std::memcpy(bytes.data() + kKeyRecipientAt, recipient.data(), kKeyRecipientBytes);
  {
    // The 64-byte signing key is only a by-product here. The record keeps the seed, from which the
    // pair can be derived again, so this buffer lives no longer than the call.
    age::WipedArray<64> secret;
    crypto_sign_seed_keypair(bytes.data() + kKeyPublicAt, secret.data(), seed.data());
  }
  std::memcpy(bytes.data() + kKeySeedAt, seed.data(), 32);
  // Computed after every other field is in place, since it covers the first 254 bytes.
  const Digest sum = key_record_checksum(std::span(bytes.data(), kKeyRecordChecked));
  std::copy(sum.begin(), sum.end(), bytes.begin() + kKeyRecordChecked);
  return record;
}

Result<DocumentSecret, DocumentKeyFailure> decode_key_record(const DocumentKeyScope& scope, std::string_view text) {
  constexpr auto kKeyInvalid = DocumentKeyFailure::Invalid;
  if (text.size() != kKeyRecordBytes) return fail(kKeyInvalid);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto prefix = record_prefix(scope);
  // One comparison covers the format and the scope: a record copied from another user's or
  // device's account fails here even though its checksum is right.
  if (!std::equal(prefix.begin(), prefix.end(), bytes)) return fail(kKeyInvalid);
  const Digest sum = key_record_checksum(std::span(bytes, kKeyRecordChecked));
  // Compared in constant time, as the checksum is computed over secret bytes.
  if (sodium_memcmp(sum.data(), bytes + kKeyRecordChecked, sum.size()) != 0) return fail(kKeyInvalid);

  const std::string_view identity_text = text.substr(kKeyIdentityAt, kKeyIdentityBytes);
  if (!is_valid_utf8(identity_text)) return fail(kKeyInvalid);
  auto identity = age::X25519Identity::from_text(identity_text);
  // Only the one standard text of the key: another letter case is refused.
  if (!identity || identity->text().view() != identity_text) return fail(kKeyInvalid);
  // The stored recipient must be the public half of the stored identity. A mismatch would have
  // others encrypt to a key this device cannot open.
  if (age::recipient_text(identity->recipient()) != text.substr(kKeyRecipientAt, kKeyRecipientBytes)) return fail(kKeyInvalid);

  const std::span<const unsigned char, 32> seed(bytes + kKeySeedAt, 32);
  {
    SigningKey derived;
    age::WipedArray<64> secret;
    crypto_sign_seed_keypair(derived.data(), secret.data(), seed.data());
    // The same test for the signing pair: the public key derived from the seed must equal the
    // stored one.
    if (!std::equal(derived.begin(), derived.end(), bytes + kKeyPublicAt)) return fail(kKeyInvalid);
  }
  if (!is_v4(scope.company_id()) || !is_v4(scope.user_id()) || !is_v4(scope.device_id())) return fail(kKeyInvalid);
  // Derives the signing pair from the seed once more and takes over the identity. It also refuses
  // an environment of 2 or more, which `DocumentKeyScope::make` lets through.
  auto secret = DocumentSecret::from_custodian(scope.environment(), scope.company_id(), scope.user_id(),
                                               scope.device_id(), std::move(*identity), seed);
  if (!secret) return fail(kKeyInvalid);
  return std::move(*secret);
}

}  // namespace velmar::document_crypto
