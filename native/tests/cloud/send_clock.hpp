#pragma once
// A send clock for tests: a fixed jitter seed, and waits that are recorded
// and end at once, so a test sees every backoff without real time passing.
#include <mutex>
#include <vector>

#include "cloud/send_loop.hpp"

namespace velmar::test {

class RecordingSendClock final : public cloud::SendClock {
 public:
  explicit RecordingSendClock(std::uint64_t seed) : seed_(seed) {}
  std::uint64_t jitter_seed() const override { return seed_; }
  boost::asio::awaitable<void> sleep(std::chrono::milliseconds wait) const override {
    std::lock_guard guard(lock_);
    waits_.push_back(wait);
    co_return;
  }
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard guard(lock_);
    return waits_;
  }

 private:
  std::uint64_t seed_;
  mutable std::mutex lock_;
  mutable std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace velmar::test
