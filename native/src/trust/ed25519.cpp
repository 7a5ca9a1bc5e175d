#include "trust/ed25519.hpp"

#include <sodium.h>

#include <algorithm>
#include <utility>

namespace velmar::trust {
namespace {

// libsodium picks its fastest code paths at start; every entry here waits
// for that once and fails closed if it cannot start.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Whether y, the key's low 255 bits, is below p = 2^255 - 19. Decoding
// refuses y >= p, and so does strict verification, but point addition
// reduces it and takes the key.
bool canonical_y(const PublicKey& key) {
  if ((key[31] & 0x7f) != 0x7f) return true;
  for (std::size_t i = 30; i >= 1; --i)
    if (key[i] != 0xff) return true;
  return key[0] < 0xed;
}

}  // namespace

std::optional<SigningKey> SigningKey::from_seed(const Seed& seed) {
  if (!sodium_ready()) return std::nullopt;
  SigningKey key;
  crypto_sign_seed_keypair(key.public_key_.data(), key.secret_.data(), seed.data());
  return key;
}

SigningKey::~SigningKey() { sodium_memzero(secret_.data(), secret_.size()); }

SigningKey::SigningKey(SigningKey&& other) noexcept : secret_(other.secret_), public_key_(other.public_key_) {
  sodium_memzero(other.secret_.data(), other.secret_.size());
}

SigningKey& SigningKey::operator=(SigningKey&& other) noexcept {
  if (this != &other) {
    secret_ = other.secret_;
    public_key_ = other.public_key_;
    sodium_memzero(other.secret_.data(), other.secret_.size());
  }
  return *this;
}

Signature SigningKey::sign(std::span<const std::uint8_t> message) const {
  Signature signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_.data());
  return signature;
}

bool verify(const PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature) {
  if (!sodium_ready()) return false;
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

bool valid_key(const PublicKey& key) {
  if (!sodium_ready() || !canonical_y(key)) return false;
  // Adding points decompresses them (refusing y with no x on the curve)
  // without the prime-order-subgroup check of is_valid_point, so doubling
  // three times gives [8]P exactly; P is of small order when that is the
  // identity, encoded as 1 followed by zeros.
  std::array<unsigned char, 32> twice{}, four{}, eight{};
  if (crypto_core_ed25519_add(twice.data(), key.data(), key.data()) != 0) return false;
  if (crypto_core_ed25519_add(four.data(), twice.data(), twice.data()) != 0) return false;
  if (crypto_core_ed25519_add(eight.data(), four.data(), four.data()) != 0) return false;
  std::array<unsigned char, 32> identity{};
  identity[0] = 1;
  return eight != identity;
}

Digest sha256(std::span<const std::uint8_t> bytes) {
  Digest out{};
  crypto_hash_sha256(out.data(), bytes.data(), bytes.size());
  return out;
}

}  // namespace velmar::trust
