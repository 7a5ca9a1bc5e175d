/*
 * Moves the session between locked and unlocked, with the caller supplying the time.
 */
#include "locked/unlock_session.hpp"

#include <algorithm>

namespace velmar::locked {

void Session::lock() {
  unlocked = false;
  identity.reset();
  owner_auth_at.reset();
}

void Session::unlock(age::WipedBytes identity_text, MonotonicTime now) {
  unlocked = true;
  identity = std::move(identity_text);
  last_activity = now;
}

bool Session::expire_if_idle(MonotonicTime now) {
  if (!unlocked || !auto_lock) return false;
  // With a 300 second limit, 299 seconds idle stays unlocked and exactly 300 locks.
  if (now - last_activity < *auto_lock) return false;
  lock();
  return true;
}

bool Session::owner_auth_fresh(MonotonicTime now) const {
  if (!owner_auth_at) return false;
  // The cast drops fractions: 119.9 seconds counts as 119 and is fresh.
  return std::chrono::duration_cast<std::chrono::seconds>(now - *owner_auth_at) < kOwnerAuthFreshFor;
}

}  // namespace velmar::locked
