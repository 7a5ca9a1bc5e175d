#pragma once
// The in-memory unlock state of locked files: the identity text while the
// user works, when they last did, how long idleness is allowed and when they
// last proved who they are. Never persisted: every process starts locked.
#include <chrono>
#include <optional>
#include <string_view>

#include "age/wiped_bytes.hpp"

namespace velmar::locked {

using MonotonicTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kDefaultAutoLock{300};
inline constexpr std::chrono::seconds kOwnerAuthFreshFor{120};
inline constexpr std::uint32_t kMaxAutoLockMinutes = 1440;

struct Session {
  std::optional<age::WipedBytes> identity;  // wiped whenever replaced or cleared
  MonotonicTime last_activity{};
  std::optional<std::chrono::seconds> auto_lock = kDefaultAutoLock;
  std::optional<MonotonicTime> owner_auth_at;
  bool unlocked = false;

  // Forgets the identity and the owner check; keeps the idle settings.
  void lock();
  void unlock(age::WipedBytes identity_text, MonotonicTime now);
  // Locks when idle for at least the limit; answers whether it did.
  bool expire_if_idle(MonotonicTime now);
  // Fewer than 120 whole seconds since the last owner check.
  bool owner_auth_fresh(MonotonicTime now) const;
};

}  // namespace velmar::locked
