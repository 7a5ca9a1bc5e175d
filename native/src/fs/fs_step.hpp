#pragma once
// The seam over the file-system calls of the durable-write paths. Each step
// runs through `fs_step` under its operation label; test builds can make a
// chosen step fail with an errno or stop the process dead there, to prove
// that a failure or crash at any step leaves nothing half-done.
#include <cerrno>
#include <functional>
#include <string_view>

namespace velmar {

#ifdef VELMAR_TEST_HOOKS
// Called before each step; a non-zero answer is returned as that step's
// errno without making the call. An empty hook clears it.
using FsStepHook = std::function<int(std::string_view step)>;
void set_fs_step_hook(FsStepHook hook);
int fs_step_hook(std::string_view step);
#endif

// Runs `op` (which answers 0 or an errno) as the step named `step`.
template <class Op>
int fs_step([[maybe_unused]] std::string_view step, Op&& op) {
#ifdef VELMAR_TEST_HOOKS
  if (int injected = fs_step_hook(step)) return injected;
#endif
  return op();
}

// 0 or errno of a call that answers -1 on failure, retried on EINTR.
template <class Call>
int sys_errno(Call&& call) {
  for (;;) {
    if (call() >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace velmar
