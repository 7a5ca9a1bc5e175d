#pragma once
// A thread that keeps exchanging two entries (a folder and a link to
// somewhere else) until it is destroyed, to race path resolution against a
// parent that is swapped between check and use.
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace velmar::test {

class ExchangeLoop {
 public:
  ExchangeLoop(std::string a, std::string b)
      : a_(std::move(a)), b_(std::move(b)), thread_([this] {
          while (!done_.load()) {
            ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
            swaps_.fetch_add(1);
          }
        }) {}
  ExchangeLoop(const ExchangeLoop&) = delete;
  ExchangeLoop& operator=(const ExchangeLoop&) = delete;
  ~ExchangeLoop() {
    done_ = true;
    thread_.join();
  }

  long swaps() const { return swaps_.load(); }

  // A fast command could finish before the thread has swapped once on a busy
  // machine: callers begin once it has (or `limit` passed; false then).
  bool wait_started(std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (swaps_.load() == 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  const std::string a_, b_;
  std::atomic<bool> done_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

}  // namespace velmar::test
