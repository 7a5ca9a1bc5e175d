#pragma once
// A device's document keys in memory: the age X25519 identity that packages
// are encrypted to and the Ed25519 key that signs what the device writes,
// with the public half that cards and grants carry. Ed25519 is libsodium's,
// whose verifier refuses non-canonical signatures and small-order points.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "age/x25519_identity.hpp"
#include "cbor/crypto_failure.hpp"
#include "support/result.hpp"

namespace velmar::document_crypto {

using Uuid = std::array<unsigned char, 16>;
using SigningKey = std::array<unsigned char, 32>;
using Signature = std::array<unsigned char, 64>;
using Digest = std::array<unsigned char, 32>;

// Fixed bytes as the text view the encoders and hashes take.
template <std::size_t N>
std::string_view as_chars(const std::array<unsigned char, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

// Version 4 with the RFC 4122 variant.
bool is_v4(const Uuid& id);

// Environments: 0 staging, 1 production.
inline constexpr std::uint8_t kEnvironments = 2;

struct DocumentPublic {
  std::string recipient;  // the age recipient text
  Uuid company_id{};
  Uuid user_id{};
  Uuid device_id{};
  SigningKey signing_key{};
  std::uint8_t environment = 0;

  bool operator==(const DocumentPublic&) const = default;

  Result<Ok, CryptoFailure> validate() const;
};

// An age X25519 recipient in its one standard text form.
Result<age::X25519Recipient, CryptoFailure> parse_recipient(std::string_view text);

// A valid compressed Edwards point that is not of small order.
bool valid_signing_key(const SigningKey& key);
// Strict Ed25519 verification of `signature` over `message`.
bool verify_signature(const SigningKey& key, std::string_view message, const Signature& signature);

// Owned and never copied; the identity and the signing key are wiped when
// it is released.
class DocumentSecret {
 public:
  // The identity is taken over, so it is wiped on failure too.
  static Result<DocumentSecret, CryptoFailure> from_custodian(std::uint8_t environment, const Uuid& company_id,
                                                              const Uuid& user_id, const Uuid& device_id,
                                                              age::X25519Identity identity,
                                                              std::span<const unsigned char, 32> seed);

  DocumentSecret(DocumentSecret&&) = default;
  DocumentSecret& operator=(DocumentSecret&&) = default;

  DocumentPublic public_part() const;
  std::uint8_t environment() const { return environment_; }
  const Uuid& company_id() const { return company_id_; }
  const Uuid& user_id() const { return user_id_; }
  const Uuid& device_id() const { return device_id_; }
  const age::X25519Identity& identity() const { return identity_; }

  Signature sign(std::string_view message) const;
  Signature sign_mailbox(std::string_view envelope) const;
  // Opens an age payload addressed to this device: at most `limit` bytes.
  Result<age::WipedBytes, CryptoFailure> open_mailbox(std::string_view payload, std::size_t limit) const;

 private:
  DocumentSecret(age::X25519Identity identity) : identity_(std::move(identity)) {}

  std::uint8_t environment_ = 0;
  Uuid company_id_{}, user_id_{}, device_id_{};
  age::X25519Identity identity_;
  std::unique_ptr<age::WipedArray<64>> signing_secret_;
  SigningKey signing_public_{};
};

}  // namespace velmar::document_crypto
