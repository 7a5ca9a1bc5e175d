#pragma once
// One signed-in lifetime of the process, and the permit every account-bound
// operation takes before it starts and checks again after each wait. Ending
// the lifetime fails every permit of it at once and revokes the long-lived
// objects registered on it. Checks read one atomic flag and take no lock, so
// callers run them around every awaited step.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud {

// A long-lived object that must stop when the signed-in lifetime ends (a
// mailbox session, a company host). `revoke` runs on the thread that ends the
// lifetime while the token manager's state lock is held: it may take its own
// locks but must not wait for anything that takes that state lock. It cannot
// fail, so every target of a lifetime is always reached.
class AuthRevocationTarget {
 public:
  virtual ~AuthRevocationTarget() = default;
  virtual void revoke() noexcept = 0;
};

// Live targets one lifetime holds at most.
inline constexpr std::size_t kMaxRevocationTargets = 8;

class AuthLifetime {
 public:
  AuthLifetime() = default;
  AuthLifetime(const AuthLifetime&) = delete;
  AuthLifetime& operator=(const AuthLifetime&) = delete;

  // Lock-free: set once by `invalidate`, never cleared.
  bool invalidated() const noexcept { return invalidated_.load(std::memory_order_acquire); }

  // Ends the lifetime. Only the first call revokes: it takes the target list
  // out, releases the list's lock, and revokes the targets still alive in
  // the order they were attached. Later calls return at once.
  void invalidate() noexcept;

  // Registers `target` to be revoked when this lifetime ends; held weakly,
  // so a target dropped elsewhere is skipped and pruned. Denied once the
  // lifetime has ended; the same object twice keeps one entry; a ninth live
  // target is busy and changes nothing. A null target is refused.
  Result<Ok, NativeError> attach(const std::shared_ptr<AuthRevocationTarget>& target);

 private:
  std::atomic<bool> invalidated_{false};
  mutable std::mutex targets_lock_;
  std::vector<std::weak_ptr<AuthRevocationTarget>> targets_;
};

// A shared reference to one lifetime, cheap to copy. It stays bound to that
// lifetime after the token manager has moved on to another.
class AuthPermit {
 public:
  explicit AuthPermit(std::shared_ptr<AuthLifetime> lifetime);

  // Succeeds while the lifetime has not ended; else the shared
  // account-verification error. Lock-free.
  Result<Ok, NativeError> check() const;
  Result<Ok, NativeError> attach_revocation_target(const std::shared_ptr<AuthRevocationTarget>& target) const;

  // The very lifetime this permit was issued under (compared by identity).
  const std::shared_ptr<AuthLifetime>& lifetime() const { return lifetime_; }

 private:
  std::shared_ptr<AuthLifetime> lifetime_;
};

}  // namespace velmar::cloud
