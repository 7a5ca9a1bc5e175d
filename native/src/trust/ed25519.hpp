#pragma once
// Ed25519 (RFC 8032, pure) and SHA-256 through libsodium. Verification is
// strict: a non-canonical S, a non-canonical or small-order public key and a
// small-order R are all refused, so the identity-point forgery never passes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "trust/trust_types.hpp"

namespace velmar::trust {

using Seed = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// A key pair made from a 32-byte seed; its secret is wiped when it goes.
class SigningKey {
 public:
  // None only when the crypto library cannot start.
  static std::optional<SigningKey> from_seed(const Seed& seed);
  ~SigningKey();
  SigningKey(SigningKey&& other) noexcept;
  SigningKey& operator=(SigningKey&& other) noexcept;
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  const PublicKey& public_key() const { return public_key_; }
  // The seed the pair was made from, for writing it into protected storage.
  std::span<const std::uint8_t, 32> seed() const { return std::span<const std::uint8_t, 32>(secret_.data(), 32); }
  Signature sign(std::span<const std::uint8_t> message) const;

 private:
  SigningKey() = default;
  std::array<std::uint8_t, 64> secret_{};  // seed followed by the public key
  PublicKey public_key_{};
};

bool verify(const PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature);

// True when the bytes are the canonical encoding of an Edwards25519 point
// that is not of small order (eight times the point is not the identity).
bool valid_key(const PublicKey& key);

Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace velmar::trust
