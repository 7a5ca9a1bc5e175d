#pragma once
// The clock that timed waits run on. The product waits on the steady clock;
// a test moves a ManualClock by hand and waits until the waiter has parked
// again, so it proves that nothing happened without sleeping for real.
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace velmar {

class WaitClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~WaitClock() = default;
  virtual time_point now() const = 0;
  // Waits on `cv`, whose mutex `lock` holds, until `done()` or this clock
  // reaches `deadline`; answers done().
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                          const std::function<bool()>& done) = 0;
  // ::poll until a descriptor is ready or this clock reaches `deadline`
  // (none: no time limit); answers like ::poll.
  virtual int poll(pollfd* fds, nfds_t count, std::optional<time_point> deadline) = 0;
};

// The steady clock, shared by every waiter of the product.
std::shared_ptr<WaitClock> steady_wait_clock();

// Time that moves only when told. A parked waiter re-checks it every real
// millisecond, so `advance` needs no hold on the waiter's mutex.
class ManualClock final : public WaitClock {
 public:
  // What one move did: the parked waits it ended, and how many waits had
  // parked before it (one that ended parks again at `parked + 1` or later).
  struct Moved {
    std::size_t ended = 0;
    std::size_t parked = 0;
  };

  time_point now() const override;
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                  const std::function<bool()>& done) override;
  int poll(pollfd* fds, nfds_t count, std::optional<time_point> deadline) override;

  Moved advance(duration by);
  // How many waits have parked so far: begun with nothing to do yet.
  std::size_t parked() const;
  // Until at least `count` waits have parked and one is parked now; false
  // after `limit` of real time.
  bool wait_parked(std::size_t count = 0, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;
  // Until a wait is parked and no parked poll has a ready descriptor: every
  // event queued before the call has been read.
  bool wait_idle(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

 private:
  struct Wait {
    std::optional<time_point> deadline;
    pollfd* fds = nullptr;
    nfds_t count = 0;
  };
  // Parks a wait unless `ready()` or its deadline passed; checked under the
  // same lock as `advance`, so no move slips between check and park.
  std::optional<std::list<Wait>::iterator> park(Wait wait, const std::function<bool()>& ready);
  void leave(std::list<Wait>::iterator wait);
  bool ready_to_read() const;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  time_point now_{};
  std::size_t parked_ = 0;
  std::list<Wait> waits_;
};

}  // namespace velmar
