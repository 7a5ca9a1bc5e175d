#pragma once
// A watch channel: one current value that any thread may replace; readers
// see the latest value and its version, and may wait, on a clock they
// choose, until the version moves on.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "support/wait_clock.hpp"

namespace velmar::trust {

template <class T>
class Watch {
 public:
  struct Seen {
    T value;
    std::uint64_t version;
  };

  explicit Watch(T first) : value_(std::move(first)) {}

  void publish(T value) {
    {
      std::lock_guard hold(mutex_);
      value_ = std::move(value);
      ++version_;
    }
    changed_.notify_all();
  }

  Seen current() const {
    std::lock_guard hold(mutex_);
    return {value_, version_};
  }

  // True when the version passed `seen` before `deadline` on `clock`.
  bool wait_changed(std::uint64_t seen, WaitClock& clock, WaitClock::time_point deadline) const {
    std::unique_lock hold(mutex_);
    return clock.wait_until(hold, changed_, deadline, [&] { return version_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  T value_;
  std::uint64_t version_ = 0;
};

}  // namespace velmar::trust
