#pragma once
// Real threads for race tests, released together through a gate and joined
// with a bound. A thread that never finishes fails the test and stops the
// program at once, so no thread outlives the state it points at.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmar::test {

class RacingThreads {
 public:
  RacingThreads() = default;
  RacingThreads(const RacingThreads&) = delete;
  RacingThreads& operator=(const RacingThreads&) = delete;
  ~RacingThreads() {
    if (!threads_.empty()) join_within(std::chrono::seconds(30));
  }

  // Starts a thread that runs `body` once every thread of the group has
  // been started and `release` was called.
  void spawn(std::function<void()> body) {
    threads_.emplace_back([this, body = std::move(body)] {
      wait_for_release();
      body();
      std::lock_guard guard(lock_);
      ++finished_;
      changed_.notify_all();
    });
  }

  void release() {
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
  }

  // Waits up to `limit` for every thread to finish, then joins them.
  void join_within(std::chrono::seconds limit) {
    release();
    std::unique_lock guard(lock_);
    const bool done = changed_.wait_for(guard, limit, [&] { return finished_ == threads_.size(); });
    guard.unlock();
    if (!done) {
      ADD_FAILURE() << "racing threads still running after " << limit.count() << " s";
      std::fflush(nullptr);
      std::abort();
    }
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

  // Until `count` arrivals were noted with `arrive`, or `limit` passed.
  bool wait_arrivals(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return arrived_ >= count; });
  }
  void arrive() {
    std::lock_guard guard(lock_);
    ++arrived_;
    changed_.notify_all();
  }

 private:
  void wait_for_release() {
    std::unique_lock guard(lock_);
    // Bounded like every wait here; join_within reports a thread stuck.
    changed_.wait_for(guard, std::chrono::seconds(30), [&] { return released_; });
  }

  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool released_ = false;
  std::size_t finished_ = 0;
  std::size_t arrived_ = 0;
};

}  // namespace velmar::test
