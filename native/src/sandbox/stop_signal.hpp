#pragma once
// A stop request that a waiting sandbox notices at once: a flag and an
// eventfd that wakes its poll, so no pass has to look again on a timer.
#include <atomic>
#include <memory>

#include "support/unique_fd.hpp"

namespace velmar::sandbox {

class StopSignal {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  StopSignal() : StopSignal(std::make_shared<std::atomic<bool>>(false)) {}
  // Raised whenever `flag` is set, by anyone; `raise` also wakes the poll at
  // once, a bare store only when the waiter next looks.
  explicit StopSignal(Flag flag);
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Callable from any thread, any number of times.
  void raise();
  bool raised() const { return raised_->load(); }
  const Flag& flag() const { return raised_; }
  // Readable once raised; -1 when no eventfd could be made (then only the
  // flag is seen, at the next wake-up).
  int fd() const { return event_.get(); }

 private:
  Flag raised_;
  UniqueFd event_;
};

}  // namespace velmar::sandbox
