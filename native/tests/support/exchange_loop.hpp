#pragma once
// A thread that keeps exchanging two entries (a folder and a link to
// somewhere else) until it is destroyed, to race path resolution against a
// parent that is swapped between check and use.
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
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

 private:
  const std::string a_, b_;
  std::atomic<bool> done_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

}  // namespace velmar::test
