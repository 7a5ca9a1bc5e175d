#pragma once
// Envelopes collected from a watcher, waited for with a deadline.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "support/json.hpp"
#include "support/wait_clock.hpp"
#include "watcher/watch_registry.hpp"

namespace velmar::test {

class Envelopes {
 public:
  watcher::EnvelopeSink sink() {
    return [this](Json j) {
      std::lock_guard guard(mutex_);
      received_.push_back(std::move(j));
      cv_.notify_all();
    };
  }

  // All envelopes once at least n arrived, or what came within the timeout.
  std::vector<Json> wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock guard(mutex_);
    cv_.wait_for(guard, timeout, [&] { return received_.size() >= n; });
    return received_;
  }

  // The same, moving `clock` a pass at a time while waiting.
  std::vector<Json> wait_for(std::size_t n, ManualClock& clock,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    std::unique_lock guard(mutex_);
    while (received_.size() < n && std::chrono::steady_clock::now() < give_up) {
      clock.advance(watcher::kWatchPassGap);
      cv_.wait_for(guard, std::chrono::milliseconds(5), [&] { return received_.size() >= n; });
    }
    return received_;
  }

  std::vector<Json> take() {
    std::lock_guard guard(mutex_);
    return std::exchange(received_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Json> received_;
};

// Grants everything under the test's folder; canonical paths like the real check.
inline watcher::AuthorizeRoot grant_under(const std::filesystem::path& base) {
  return [base](const std::string& root) -> Result<std::string, NativeError> {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(root, ec);
    if (ec) return fail(NativeError::not_found(root));
    if (canonical.string().rfind(base.string(), 0) != 0) return fail(NativeError::access_denied(root));
    return canonical.string();
  };
}

inline void append(const std::filesystem::path& p, const char* text = "x\n") { std::ofstream(p, std::ios::app) << text; }

}  // namespace velmar::test
