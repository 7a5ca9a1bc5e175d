#pragma once
// Threads whose waits run on a clock the test holds still. A thread that
// wrongly waits on that clock never ends by itself; at the end the clock is
// moved on until every thread has ended, so a fault fails the test in
// bounded time instead of hanging it.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "support/wait_clock.hpp"

namespace velmar::test {

template <class T>
class HeldClockThreads {
 public:
  // `clock` may be null when the threads wait on the steady clock.
  explicit HeldClockThreads(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}
  HeldClockThreads(const HeldClockThreads&) = delete;
  HeldClockThreads& operator=(const HeldClockThreads&) = delete;
  ~HeldClockThreads() {
    for (auto& thread : threads_)
      while (thread.valid() && thread.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        if (clock_) clock_->advance(std::chrono::milliseconds(50));
  }

  void start(std::function<T()> run) { threads_.push_back(std::async(std::launch::async, std::move(run))); }

  std::size_t ended() const {
    std::size_t count = 0;
    for (const auto& thread : threads_)
      if (!thread.valid() || thread.wait_for(std::chrono::seconds(0)) == std::future_status::ready) ++count;
    return count;
  }

  // Thread `i`'s answer, or none when it is still running after `limit`.
  std::optional<T> answer(std::size_t i, std::chrono::seconds limit) {
    auto& thread = threads_.at(i);
    if (!thread.valid() || thread.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return thread.get();
  }

  // Each thread's answer, or none for one still running `limit` after the call.
  std::vector<std::optional<T>> answers(std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    std::vector<std::optional<T>> out;
    for (auto& thread : threads_) {
      if (thread.valid() && thread.wait_until(give_up) == std::future_status::ready)
        out.emplace_back(thread.get());
      else
        out.emplace_back();
    }
    return out;
  }

 private:
  std::shared_ptr<ManualClock> clock_;
  std::vector<std::future<T>> threads_;
};

}  // namespace velmar::test
