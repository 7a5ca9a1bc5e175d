#pragma once
// The scope a device's chat identity belongs to: environment, company and
// user, both ids always version 4. Its fingerprint of an identity is what
// device setup shows and what names the trust record's storage.
#include "support/result.hpp"
#include "trust/device_identity.hpp"
#include "trust/key_error.hpp"
#include "trust/trust_types.hpp"

namespace velmar::trust {

// The four bytes that open every device-key record and that the fingerprint hashes.
inline constexpr std::array<std::uint8_t, 4> kDeviceKeyTag = {'V', 'L', 'D', 'K'};

class KeyScope {
 public:
  // Invalid unless both ids are version 4.
  static Result<KeyScope, KeyError> make(Environment environment, const Uuid& company, const Uuid& user);

  Environment environment() const { return environment_; }
  const Uuid& company() const { return company_; }
  const Uuid& user() const { return user_; }

  // SHA-256 over the domain label, the tag, the scope and the identity's
  // device and key; Invalid when the identity belongs to another user.
  Result<Digest, KeyError> fingerprint(const DeviceIdentity& identity) const;

  bool operator==(const KeyScope&) const = default;

 private:
  KeyScope(Environment environment, const Uuid& company, const Uuid& user)
      : environment_(environment), company_(company), user_(user) {}

  Environment environment_;
  Uuid company_;
  Uuid user_;
};

}  // namespace velmar::trust
