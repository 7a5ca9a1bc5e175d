#include "cloud/auth_lifetime.hpp"

#include <algorithm>
#include <utility>

#include "cloud/auth_verifier.hpp"

namespace velmar::cloud {

namespace {

// Same object, compared by ownership so that no strong reference is made
// under the list's lock: a target whose last owner lets go meanwhile would
// otherwise be destroyed while that lock is held.
bool same_target(const std::weak_ptr<AuthRevocationTarget>& held, const std::shared_ptr<AuthRevocationTarget>& target) {
  return !held.owner_before(target) && !target.owner_before(held);
}

}  // namespace

void AuthLifetime::invalidate() noexcept {
  if (invalidated_.exchange(true, std::memory_order_acq_rel)) return;
  std::vector<std::weak_ptr<AuthRevocationTarget>> taken;
  {
    std::lock_guard guard(targets_lock_);
    taken.swap(targets_);
  }
  for (const auto& held : taken) {
    if (auto target = held.lock()) target->revoke();
  }
}

Result<Ok, NativeError> AuthLifetime::attach(const std::shared_ptr<AuthRevocationTarget>& target) {
  if (!target) return fail(NativeError::invalid("A revocation target is required."));
  std::lock_guard guard(targets_lock_);
  // Read under the lock: `invalidate` sets the flag before it takes the list,
  // so a target appended here is in the list it takes, or this sees the end.
  if (invalidated()) return fail(auth_verifier::denied());
  std::erase_if(targets_, [](const auto& held) { return held.expired(); });
  if (std::any_of(targets_.begin(), targets_.end(), [&](const auto& held) { return same_target(held, target); })) {
    return Ok{};
  }
  if (targets_.size() >= kMaxRevocationTargets) return fail(NativeError::busy("Native account lifetimes"));
  targets_.emplace_back(target);
  return Ok{};
}

AuthPermit::AuthPermit(std::shared_ptr<AuthLifetime> lifetime) : lifetime_(std::move(lifetime)) {}

Result<Ok, NativeError> AuthPermit::check() const {
  if (lifetime_->invalidated()) return fail(auth_verifier::denied());
  return Ok{};
}

Result<Ok, NativeError> AuthPermit::attach_revocation_target(const std::shared_ptr<AuthRevocationTarget>& target) const {
  return lifetime_->attach(target);
}

}  // namespace velmar::cloud
