#pragma once
// The seam over the file-system calls of the durable-write paths. Each step
// runs through `fs_step` under its operation label; test builds can make a
// chosen step fail with an errno or stop the process dead there, to prove
// that a failure or crash at any step leaves nothing half-done.
#include <atomic>
#include <cerrno>
#include <functional>
#include <string_view>

namespace velmar {

// Asked before each step while set: a non-zero answer is returned as that
// step's errno without making the call. Only the test hooks library sets it,
// so in the product a step costs one load and a branch on null.
using FsStepProbe = int (*)(std::string_view step);
extern constinit std::atomic<FsStepProbe> fs_step_probe;

// Called before each step; a non-zero answer is returned as that step's
// errno without making the call. An empty hook clears it. Defined only in
// the test hooks library: product code that calls it does not link.
using FsStepHook = std::function<int(std::string_view step)>;
void set_fs_step_hook(FsStepHook hook);

// Runs `op` (which answers 0 or an errno) as the step named `step`.
template <class Op>
int fs_step(std::string_view step, Op&& op) {
  if (FsStepProbe probe = fs_step_probe.load(std::memory_order_acquire)) {
    if (int injected = probe(step)) return injected;
  }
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
