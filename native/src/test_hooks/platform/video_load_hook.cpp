/*
 * A hook set here is reached through an atomic probe; each call copies it under the lock and runs
 * the copy unlocked, so a hook may replace itself without deadlock.
 */
#include "test_hooks/platform/video_load_hook.hpp"

#include <mutex>

#include "platform/canvas/video_libraries.hpp"

namespace velmar::test_hooks {

namespace {

std::mutex hook_lock;
std::function<bool()> hook;

bool ask_hook() {
  std::function<bool()> h;
  {
    std::lock_guard guard(hook_lock);
    h = hook;
  }
  return h && h();
}

}  // namespace

void set_video_load_hook(std::function<bool()> next) {
  std::lock_guard guard(hook_lock);
  hook = std::move(next);
  platform::video_load_probe.store(hook ? &ask_hook : nullptr, std::memory_order_release);
}

}  // namespace velmar::test_hooks
