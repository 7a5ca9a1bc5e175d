#include "locked/screen_lock.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace velmar::locked {

void request_lock(const std::shared_ptr<LockedFilesCore>& core) {
  if (!core->unlocked()) return;
  core->emit("locked-files-lock-request", Json(nullptr));
  try {
    std::thread([core] {
      std::mutex m;
      std::condition_variable cv;
      std::unique_lock lock(m);
      WaitClock& clock = core->monotonic();
      clock.wait_until(lock, cv, clock.now() + kScreenLockDelay, [] { return false; });
      lock.unlock();
      if (core->lock_now()) core->emit_state();
    }).detach();
  } catch (const std::system_error& e) {
    // Without a thread the lock happens at once rather than not at all.
    std::fprintf(stderr, "Velmar: could not delay the screen-lock lock: %s\n", e.what());
    if (core->lock_now()) core->emit_state();
  }
}

}  // namespace velmar::locked
