/*
 * Builds a device's local trust scope from a key scope and an identity, once the scope accepts the
 * identity for a fingerprint; the fingerprint itself is dropped.
 */
#include "company_device/chat_trust_seam.hpp"

namespace velmar::company_device {

Result<trust::LocalTrustScope, trust::KeyError> local_trust_scope(const trust::KeyScope& scope,
                                                                  const trust::DeviceIdentity& identity) {
  VELMAR_TRY_VOID(scope.fingerprint(identity));
  return trust::LocalTrustScope{scope.environment(), scope.company(), scope.user(), identity.device(),
                                identity.public_key()};
}

}  // namespace velmar::company_device
