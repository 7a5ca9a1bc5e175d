// Fault injection for thread starts: tests install a hook that may refuse
// any named start; while none is installed the probe stays null.
#include <mutex>

#include "support/start_thread.hpp"

namespace velmar {

namespace {
std::mutex thread_hook_mutex;
ThreadStartHook thread_hook;

int ask_thread_hook(std::string_view task) {
  ThreadStartHook h;
  {
    std::lock_guard lock(thread_hook_mutex);
    h = thread_hook;
  }
  return h ? h(task) : 0;
}
}  // namespace

void set_thread_start_hook(ThreadStartHook h) {
  std::lock_guard lock(thread_hook_mutex);
  thread_hook = std::move(h);
  thread_start_probe.store(thread_hook ? &ask_thread_hook : nullptr, std::memory_order_release);
}

}  // namespace velmar
