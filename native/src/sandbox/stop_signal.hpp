#pragma once
// A stop request that a waiting sandbox notices at once: a flag and an
// eventfd that wakes its poll, so no pass has to look again on a timer.
#include <atomic>

#include "support/unique_fd.hpp"

namespace velmar::sandbox {

class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Callable from any thread, any number of times.
  void raise();
  bool raised() const { return raised_.load(); }
  // Readable once raised; -1 when no eventfd could be made (then only the
  // flag is seen, at the next wake-up).
  int fd() const { return event_.get(); }

 private:
  std::atomic<bool> raised_{false};
  UniqueFd event_;
};

}  // namespace velmar::sandbox
