#pragma once
// A mutex-guarded value that marks itself poisoned when an exception leaves
// a critical section, so later users can refuse to trust half-changed state.
#include <mutex>
#include <optional>
#include <utility>

namespace velmar {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Runs fn(T&) under the lock and returns its result. Returns nullopt (and
  // runs nothing) when the value is poisoned, unless `take_over`: steps that
  // only cancel or clear must still reach a poisoned value. A throwing fn
  // poisons it and rethrows. fn must return a value (use a bool for "done").
  template <class Fn>
  auto with(Fn&& fn, bool take_over = false) -> std::optional<decltype(fn(std::declval<T&>()))> {
    std::lock_guard lock(mutex_);
    if (poisoned_ && !take_over) return std::nullopt;
    try {
      return fn(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;
};

}  // namespace velmar
