#pragma once
// The admission of one trust store's reads: at most 8 read requests at once
// (an answer still held counts), at most 2 running their check at once, and
// a read lock each attempt holds shared, which a writer that must wait for
// reads to drain could take exclusively.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "support/wait_clock.hpp"

namespace velmar::trust {

class Admission {
 public:
  static constexpr int kRequestPermits = 8;
  static constexpr int kReadPermits = 2;

  explicit Admission(std::shared_ptr<WaitClock> clock = steady_wait_clock()) : clock_(std::move(clock)) {}

  const std::shared_ptr<WaitClock>& clock() const { return clock_; }

  bool try_request() { return take(requests_, std::nullopt); }
  void release_request() { give(requests_); }
  // False when `deadline` passed first.
  bool take_read(WaitClock::time_point deadline) { return take(reads_, deadline); }
  void release_read() { give(reads_); }
  std::shared_timed_mutex& read_lock() { return read_lock_; }

 private:
  bool take(int& free, std::optional<WaitClock::time_point> deadline);
  void give(int& free);

  std::shared_ptr<WaitClock> clock_;
  std::mutex mutex_;
  std::condition_variable freed_;
  int requests_ = kRequestPermits;
  int reads_ = kReadPermits;
  std::shared_timed_mutex read_lock_;
};

// One permit of a kind, given back when it goes.
class AdmissionPermit {
 public:
  using Release = void (Admission::*)();
  AdmissionPermit(std::shared_ptr<Admission> admission, Release release)
      : admission_(std::move(admission)), release_(release) {}
  AdmissionPermit(AdmissionPermit&& other) noexcept = default;
  AdmissionPermit& operator=(AdmissionPermit&& other) noexcept {
    std::swap(admission_, other.admission_);
    std::swap(release_, other.release_);
    return *this;
  }
  AdmissionPermit(const AdmissionPermit&) = delete;
  ~AdmissionPermit() {
    if (admission_) ((*admission_).*release_)();
  }

 private:
  std::shared_ptr<Admission> admission_;
  Release release_;
};

}  // namespace velmar::trust
