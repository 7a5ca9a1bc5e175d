#pragma once
// The records of one account attempt that a coordinator points at and an
// interface may cancel: the work's control with its phase, the guard its
// work owns, the observer an interface holds, the interface's own control,
// the coordinator that only points at the current attempt, and the record
// of the attempt an account screen has pending. Releasing settles a
// running attempt in one of two phases the kind of attempt names: one for
// a change that cannot yet have reached the service, one for a change that
// may have.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "cloud/try_semaphore.hpp"

namespace velmar::cloud::attempt {

// 0 to 4 while running, 5 and above once settled.
inline constexpr std::uint8_t kFirstSettledPhase = 5;

// Where a running attempt lands when released, before and after its change
// may have reached the service.
struct ReleasePhases {
  std::uint8_t unapplied;
  std::uint8_t applied;
};

class WorkControl {
 public:
  WorkControl(ReleasePhases landing, std::uint8_t phase) : landing_(landing), phase_(phase) {}

  std::uint8_t phase() const;
  void set_phase(std::uint8_t phase);
  bool released() const { return released_.load(std::memory_order_acquire); }
  bool applied() const { return applied_.load(std::memory_order_acquire); }
  // Set by the attempt's work once its change may have reached the service.
  void mark_applied() { applied_.store(true, std::memory_order_release); }

  // `released` first, with no lock; then a running phase is settled.
  void release();

 private:
  const ReleasePhases landing_;
  std::atomic<bool> released_{false};
  std::atomic<bool> applied_{false};
  mutable std::mutex phase_lock_;
  std::uint8_t phase_;
};

// Owned by the work that runs an attempt: its end, however it comes,
// releases the attempt.
class WorkGuard {
 public:
  explicit WorkGuard(std::shared_ptr<WorkControl> control) : control_(std::move(control)) {}
  WorkGuard(WorkGuard&&) noexcept = default;
  WorkGuard& operator=(WorkGuard&&) = delete;
  WorkGuard(const WorkGuard&) = delete;
  ~WorkGuard() {
    if (control_) control_->release();
  }

 private:
  std::shared_ptr<WorkControl> control_;
};

// An interface's hold on the work of an attempt.
class WorkObserver {
 public:
  explicit WorkObserver(std::shared_ptr<WorkControl> control) : control_(std::move(control)) {}
  std::uint8_t phase() const { return control_->phase(); }
  // The same as the release of the attempt's guard.
  void cancel() const { control_->release(); }

 private:
  std::shared_ptr<WorkControl> control_;
};

// The interface side of one attempt: the cancelled flag its work obeys
// and, while it waits on work, that work's observer.
class InterfaceControl {
 public:
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // The flag first, before any lock; then the observed work is released.
  // Repeating it changes nothing more.
  void cancel();
  void observe(std::optional<WorkObserver> observer);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex lock_;
  std::optional<WorkObserver> observer_;
};

// Points at the current attempt and never keeps one alive.
template <typename Control>
class Coordinator {
 public:
  static constexpr std::size_t kPermits = 2;

  std::shared_ptr<Control> current() const {
    std::lock_guard guard(lock_);
    return current_.lock();
  }
  void set_current(const std::shared_ptr<Control>& control) {
    std::lock_guard guard(lock_);
    current_ = control;
  }
  TrySemaphore& permits() { return permits_; }

 private:
  TrySemaphore permits_{kPermits};
  mutable std::mutex lock_;
  std::weak_ptr<Control> current_;
};

// The one attempt an account screen may have pending, the snapshot the
// screen polls, and what the attempt was started with (`Held`), kept until
// a reset. `Pending` names its attempt by `attempt_id` and cancels through
// `control`.
template <class Pending, class Snapshot, class Held>
class PendingAttempt {
 public:
  static constexpr std::size_t kPermits = 2;

  Snapshot snapshot() const {
    std::lock_guard guard(lock_);
    return display_->snapshot;
  }
  std::optional<Held> held() const {
    std::lock_guard guard(lock_);
    return display_->held;
  }
  // Cancels the pending attempt when its id is exactly `attempt_id`; the
  // pending record and the snapshot stay as they are.
  void cancel(std::string_view attempt_id) {
    std::lock_guard guard(lock_);
    if (display_->pending && display_->pending->attempt_id == attempt_id) display_->pending->control->cancel();
  }
  // Back to the state at start: the pending attempt cancelled and dropped,
  // the snapshot idle, nothing held. Never fails.
  void invalidate() {
    std::lock_guard guard(lock_);
    if (std::optional<Pending> pending = std::exchange(display_->pending, std::nullopt)) pending->control->cancel();
    display_->snapshot = Snapshot{};
    display_->held.reset();
  }
  // Where an attempt becomes the pending one.
  void start(Pending pending, Snapshot snapshot, Held held) {
    std::lock_guard guard(lock_);
    display_->pending = std::move(pending);
    display_->snapshot = std::move(snapshot);
    display_->held = std::move(held);
  }
  TrySemaphore& permits() { return permits_; }

 private:
  struct Display {
    std::optional<Pending> pending;
    Snapshot snapshot;
    std::optional<Held> held;
  };

  mutable std::mutex lock_;
  std::shared_ptr<Display> display_ = std::make_shared<Display>();
  TrySemaphore permits_{kPermits};
};

}  // namespace velmar::cloud::attempt
