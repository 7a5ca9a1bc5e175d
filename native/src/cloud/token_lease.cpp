/*
 * Issues immutable token leases and judges them against a given time and their lifetime's
 * invalidated flag, which ends a lease whatever its expiry says.
 */
#include "cloud/token_lease.hpp"

#include <utility>

#include "cloud/auth_verifier.hpp"

namespace velmar::cloud {

std::shared_ptr<const TokenLease> TokenLease::issue(Fields fields) {
  return std::shared_ptr<const TokenLease>(new TokenLease(std::move(fields)));
}

TokenLease::TokenLease(Fields fields) : fields_(std::move(fields)) {}

bool TokenLease::is_expired_at(WallTime now) const {
  return fields_.lifetime->invalidated() || now >= fields_.expires_at;
}

// Differs from is_expired_at at one instant: when `now` equals the expiry, the lease is expired,
// yet this returns zero rather than an error.
Result<std::chrono::nanoseconds, NativeError> TokenLease::remaining_lifetime_at(WallTime now) const {
  if (fields_.lifetime->invalidated() || now > fields_.expires_at) return fail(auth_verifier::denied());
  return std::chrono::duration_cast<std::chrono::nanoseconds>(fields_.expires_at - now);
}

Result<std::shared_ptr<const VerifiedBinding>, NativeError> TokenLease::verified_binding() const {
  if (!fields_.binding) return fail(auth_verifier::denied());
  return fields_.binding;
}

}  // namespace velmar::cloud
