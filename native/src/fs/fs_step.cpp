#include "fs/fs_step.hpp"

#ifdef VELMAR_TEST_HOOKS
#include <mutex>

namespace velmar {

namespace {
std::mutex hook_mutex;
FsStepHook hook;
}  // namespace

void set_fs_step_hook(FsStepHook h) {
  std::lock_guard lock(hook_mutex);
  hook = std::move(h);
}

int fs_step_hook(std::string_view step) {
  FsStepHook h;
  {
    std::lock_guard lock(hook_mutex);
    h = hook;
  }
  return h ? h(step) : 0;
}

}  // namespace velmar
#endif
