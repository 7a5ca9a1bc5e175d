#pragma once
// A counting semaphore that is only ever tried, never waited on: a caller
// either takes a permit at once or is told there is none. The permit goes
// back when its holder is dropped.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace velmar::cloud {

class TrySemaphore {
 public:
  class Permit {
   public:
    Permit(Permit&& other) noexcept : count_(std::move(other.count_)) {}
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        release();
        count_ = std::move(other.count_);
      }
      return *this;
    }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { release(); }
    void release() {
      if (count_) count_->fetch_add(1);
      count_.reset();
    }

   private:
    friend class TrySemaphore;
    explicit Permit(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {}
    std::shared_ptr<std::atomic<std::size_t>> count_;
  };

  explicit TrySemaphore(std::size_t permits) : free_(std::make_shared<std::atomic<std::size_t>>(permits)) {}

  std::optional<Permit> try_acquire() {
    std::size_t now = free_->load();
    while (now > 0) {
      if (free_->compare_exchange_weak(now, now - 1)) return Permit(free_);
    }
    return std::nullopt;
  }
  std::size_t available() const { return free_->load(); }

 private:
  // Shared with the permits, so one may outlive the semaphore.
  std::shared_ptr<std::atomic<std::size_t>> free_;
};

}  // namespace velmar::cloud
