/*
 * Checks both ids in make, the only public way to build a scope from its parts, and hashes a fixed
 * byte layout to fingerprint an identity. A changed label, field order or width would give the
 * same identity a different fingerprint.
 */
#include "trust/key_scope.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace velmar::trust {
namespace {

// 43 characters and the terminating zero: 44 bytes hashed.
constexpr std::string_view kFingerprintLabel = "velmar community chat device fingerprint v1";
static_assert(kFingerprintLabel.size() == 43);

}  // namespace

Result<KeyScope, KeyError> KeyScope::make(Environment environment, const Uuid& company, const Uuid& user) {
  if (!is_uuid_v4(company) || !is_uuid_v4(user)) return fail(KeyError{KeyErrorKind::Invalid});
  return KeyScope(environment, company, user);
}

Result<Digest, KeyError> KeyScope::fingerprint(const DeviceIdentity& identity) const {
  if (identity.user() != user_) return fail(KeyError{KeyErrorKind::Invalid});
  std::vector<std::uint8_t> bytes;
  // 43 label bytes, 1 zero, 4 tag, 1 fixed, 1 environment, three ids of 16 and a 32-byte key make
  // 130.
  bytes.reserve(130);
  bytes.insert(bytes.end(), kFingerprintLabel.begin(), kFingerprintLabel.end());
  bytes.push_back(0);
  bytes.insert(bytes.end(), kDeviceKeyTag.begin(), kDeviceKeyTag.end());
  bytes.push_back(1);
  bytes.push_back(static_cast<std::uint8_t>(environment_));
  for (const auto* part : {&company_, &user_, &identity.device()}) bytes.insert(bytes.end(), part->begin(), part->end());
  bytes.insert(bytes.end(), identity.public_key().begin(), identity.public_key().end());
  return sha256(bytes);
}

}  // namespace velmar::trust
