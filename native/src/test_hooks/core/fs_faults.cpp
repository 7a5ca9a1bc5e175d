// Fault injection for the durable-write paths: tests install a hook that
// may fail any named step; while none is installed the probe stays null.
#include <mutex>

#include "fs/fs_step.hpp"

namespace velmar {

namespace {
std::mutex hook_mutex;
FsStepHook hook;

int ask_hook(std::string_view step) {
  FsStepHook h;
  {
    std::lock_guard lock(hook_mutex);
    h = hook;
  }
  return h ? h(step) : 0;
}
}  // namespace

void set_fs_step_hook(FsStepHook h) {
  std::lock_guard lock(hook_mutex);
  hook = std::move(h);
  fs_step_probe.store(hook ? &ask_hook : nullptr, std::memory_order_release);
}

}  // namespace velmar
