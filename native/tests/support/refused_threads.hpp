#pragma once
// Makes the system refuse the named thread starts (every start when no name
// is given) for as long as it lives, as a process out of threads would.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/start_thread.hpp"

namespace velmar::testing {

class RefusedThreads {
 public:
  explicit RefusedThreads(std::vector<std::string> tasks = {}) {
    set_thread_start_hook([tasks = std::move(tasks), refused = refused_](std::string_view task) {
      const bool named = tasks.empty() || std::find(tasks.begin(), tasks.end(), task) != tasks.end();
      if (!named) return 0;
      refused->fetch_add(1);
      return EAGAIN;
    });
  }
  ~RefusedThreads() { set_thread_start_hook({}); }
  RefusedThreads(const RefusedThreads&) = delete;
  RefusedThreads& operator=(const RefusedThreads&) = delete;

  int refused() const { return refused_->load(); }

 private:
  std::shared_ptr<std::atomic<int>> refused_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace velmar::testing
