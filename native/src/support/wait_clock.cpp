/*
 * Implements timed waits on real time and on time moved by hand. The steady clock passes its waits
 * to the condition variable and to ::poll. The manual clock records each wait in a list under its
 * own mutex, then lets the waiter loop in short real slices until its event comes or the hand-set
 * time reaches the deadline. Moving the time only changes the number and counts; the waiters
 * notice by themselves and take their entries out.
 */
#include "support/wait_clock.hpp"

#include <algorithm>

namespace velmar {

namespace {

class SteadyWaitClock final : public WaitClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }

  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                  const std::function<bool()>& done) override {
    return cv.wait_until(lock, deadline, done);
  }

  int poll(pollfd* fds, nfds_t count, std::optional<time_point> deadline) override {
    int timeout = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left waits 1 ms instead of returning before the deadline. A passed
      // deadline is raised to 0, because ::poll takes a negative timeout as no limit.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now()).count();
      timeout = static_cast<int>(std::max<decltype(left)>(left, 0));
    }
    return ::poll(fds, count, timeout);
  }
};

constexpr auto kSlice = std::chrono::milliseconds(1);

}  // namespace

std::shared_ptr<WaitClock> steady_wait_clock() {
  static const auto clock = std::make_shared<SteadyWaitClock>();
  return clock;
}

ManualClock::time_point ManualClock::now() const {
  std::lock_guard guard(lock_);
  return now_;
}

std::optional<std::list<ManualClock::Wait>::iterator> ManualClock::park(Wait wait,
                                                                       const std::function<bool()>& ready) {
  // `ready` runs with `lock_` held, so it must not call back into this clock, whose mutex is not
  // recursive.
  std::lock_guard guard(lock_);
  if (ready() || (wait.deadline && now_ >= *wait.deadline)) return std::nullopt;
  ++parked_;
  const auto it = waits_.insert(waits_.end(), wait);
  changed_.notify_all();
  return it;
}

void ManualClock::leave(std::list<Wait>::iterator wait) {
  std::lock_guard guard(lock_);
  // Other waits may have come and gone meanwhile; a list iterator stays valid through that.
  waits_.erase(wait);
  changed_.notify_all();
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                             const std::function<bool()>& done) {
  // The caller's mutex is already held here, so the order is that mutex first, then `lock_`.
  const auto parked = park({deadline}, done);
  if (!parked) return done();
  while (!done() && now() < deadline) cv.wait_for(lock, kSlice);
  leave(*parked);
  return done();
}

int ManualClock::poll(pollfd* fds, nfds_t count, std::optional<time_point> deadline) {
  int ready = 0;
  const auto parked = park({deadline, fds, count}, [&] { return (ready = ::poll(fds, count, 0)) != 0; });
  if (!parked) return ready;
  // An error from ::poll is non-zero too, so it ends the wait and is returned like a ready count.
  while ((ready = ::poll(fds, count, static_cast<int>(kSlice.count()))) == 0 && !(deadline && now() >= *deadline)) {
  }
  leave(*parked);
  return ready;
}

ManualClock::Moved ManualClock::advance(duration by) {
  std::lock_guard guard(lock_);
  now_ += by;
  // Ended waits are counted, not removed: a second move made before the waiter leaves counts the
  // same wait again.
  const auto ended = std::count_if(waits_.begin(), waits_.end(), [&](const Wait& w) {
    return w.deadline && *w.deadline <= now_;
  });
  return {static_cast<std::size_t>(ended), parked_};
}

std::size_t ManualClock::parked() const {
  std::lock_guard guard(lock_);
  return parked_;
}

bool ManualClock::wait_parked(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock guard(lock_);
  // `parked_` never goes down, so the list must also show that a wait is still there.
  return changed_.wait_for(guard, limit, [&] { return parked_ >= count && !waits_.empty(); });
}

bool ManualClock::ready_to_read() const {
  // Needs `lock_` held: an entry points at the poller's own array, which is there only until it
  // leaves. A condition wait has no descriptors and polls as 0.
  return std::any_of(waits_.begin(), waits_.end(), [](const Wait& w) { return ::poll(w.fds, w.count, 0) != 0; });
}

bool ManualClock::wait_idle(std::chrono::milliseconds limit) const {
  // A queued event wakes the poller within a slice without telling us: look again each slice.
  const auto give_up = std::chrono::steady_clock::now() + limit;
  std::unique_lock guard(lock_);
  while (waits_.empty() || ready_to_read()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    changed_.wait_for(guard, kSlice);
  }
  return true;
}

}  // namespace velmar
