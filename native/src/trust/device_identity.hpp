#pragma once
// The chat identity of this device: an Ed25519 key bound to the user and a
// device id. It carries no environment or company; the key scope it is used
// with supplies them. Its secret is wiped when it goes.
#include <array>
#include <cstdint>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/ed25519.hpp"
#include "trust/trust_types.hpp"

namespace velmar::trust {

class DeviceIdentity {
 public:
  // `seed` is wiped whatever the outcome. InvalidKey unless both ids are version 4.
  static Result<DeviceIdentity, ChatError> from_native_seed(const Uuid& user, const Uuid& device, Seed& seed);
  // A new identity for `user` with a random device id, from the system's
  // entropy source; InvalidKey when that fails or the id is not version 4.
  static Result<DeviceIdentity, ChatError> ephemeral(const Uuid& user);

  const Uuid& user() const { return user_; }
  const Uuid& device() const { return device_; }
  const SigningKey& signing_key() const { return key_; }
  const PublicKey& public_key() const { return key_.public_key(); }

 private:
  DeviceIdentity(const Uuid& user, const Uuid& device, SigningKey key)
      : user_(user), device_(device), key_(std::move(key)) {}

  Uuid user_;
  Uuid device_;
  SigningKey key_;
};

}  // namespace velmar::trust
