/*
 * Tells the page about a coming lock at once, then locks the session from a detached thread after
 * the delay.
 */
#include "locked/screen_lock.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "support/start_thread.hpp"

namespace velmar::locked {

void request_lock(const std::shared_ptr<LockedFilesCore>& core) {
  if (!core->unlocked()) return;
  core->emit("locked-files-lock-request", Json(nullptr));
  // The captured shared pointer keeps the core alive until the delayed lock has run.
  auto delay = start_detached("screen-lock delay", [core] {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    WaitClock& clock = core->monotonic();
    // The predicate is never true, so a spurious wake-up does not shorten the delay.
    clock.wait_until(lock, cv, clock.now() + kScreenLockDelay, [] { return false; });
    lock.unlock();
    if (core->lock_now()) core->emit_state();
  });
  if (!delay) {
    // Without a thread the lock happens at once rather than not at all.
    std::fprintf(stderr, "Velmar: could not delay the screen-lock lock: %s\n", delay.error().text().c_str());
    if (core->lock_now()) core->emit_state();
  }
}

}  // namespace velmar::locked
