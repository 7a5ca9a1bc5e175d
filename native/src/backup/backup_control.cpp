/*
 * Keeps the running backup's control in one process-wide slot behind a mutex. Registering fills
 * the slot or fails as busy, the guard's destructor empties it, and cancelling acts on whatever it
 * holds. The state itself is atomic, so the backup checks it without the mutex.
 */
#include "backup/backup_control.hpp"

#include <mutex>

namespace velmar::backup {

namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<BackupControl> active;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

Result<Ok, NativeError> BackupControl::check() const {
  if (cancelled()) return fail(NativeError::cancelled());
  return Ok{};
}

bool BackupControl::cancel() {
  State expected = State::Running;
  if (state_.compare_exchange_strong(expected, State::Cancelled)) return true;
  // The failed exchange has stored the actual state in `expected`, so a repeated cancel gives true
  // and one during publishing false.
  return expected == State::Cancelled;
}

Result<Ok, NativeError> BackupControl::begin_publication() {
  State expected = State::Running;
  if (state_.compare_exchange_strong(expected, State::Publishing)) return Ok{};
  if (expected == State::Cancelled) return fail(NativeError::cancelled());
  return fail(NativeError::invalid("Backup entered an invalid publication state"));
}

BackupGuard::~BackupGuard() {
  // A moved-from guard holds null and leaves the slot alone.
  if (!control_) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.active == control_) r.active.reset();
}

Result<BackupGuard, NativeError> register_backup() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.active) return fail(NativeError::busy("Backup"));
  r.active = std::make_shared<BackupControl>();
  return BackupGuard(r.active);
}

bool cancel_backup() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.active && r.active->cancel();
}

}  // namespace velmar::backup
