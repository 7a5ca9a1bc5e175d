#pragma once
// The sign-in coordinator: the process's current sign-in attempt, whose
// control the account screen reads and every reset cancels. Cancelling
// never clears the current attempt, and never fails.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "cloud/try_semaphore.hpp"

namespace velmar::cloud::auth_login {

// The stages of an attempt; 6 to 9 are settled and no longer changed by a
// guard's release or the account screen's cancel.
enum class LoginPhase : std::uint8_t {
  Preparing = 0,
  Authorizing = 1,
  WaitingForBrowser = 2,
  Verifying = 3,
  Bootstrapping = 4,
  Installing = 5,
  Installed = 6,
  Cancelled = 7,
  Expired = 8,
  Failed = 9,
};

bool settled(LoginPhase phase);

class Control {
 public:
  explicit Control(LoginPhase phase = LoginPhase::Preparing) : phase_(phase) {}

  LoginPhase phase() const;
  bool cancelled() const { return cancel_->load(std::memory_order_acquire); }
  // The flag in an allocation of its own, for work that polls it without
  // holding the control.
  std::shared_ptr<const std::atomic<bool>> cancel_flag() const { return cancel_; }
  // The attempt's work moves it on.
  void set_phase(LoginPhase phase);

  // Sets the flag and writes Cancelled, whatever the phase.
  void cancel_always();
  // The same only while the attempt is unsettled.
  void cancel_unsettled();

 private:
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex phase_lock_;
  LoginPhase phase_;
};

// Owned by the work that runs an attempt: its end, however it comes,
// settles an attempt still running as cancelled.
class WorkGuard {
 public:
  explicit WorkGuard(std::shared_ptr<Control> control) : control_(std::move(control)) {}
  WorkGuard(WorkGuard&&) noexcept = default;
  WorkGuard& operator=(WorkGuard&&) = delete;
  WorkGuard(const WorkGuard&) = delete;
  ~WorkGuard() {
    if (control_) control_->cancel_unsettled();
  }

 private:
  std::shared_ptr<Control> control_;
};

// The account screen's hold on a pending attempt.
class LoginObserver {
 public:
  explicit LoginObserver(std::shared_ptr<Control> control) : control_(std::move(control)) {}
  LoginPhase phase() const { return control_->phase(); }
  // The same as the release of the attempt's guard.
  void cancel() const { control_->cancel_unsettled(); }
  const std::shared_ptr<Control>& control() const { return control_; }

 private:
  std::shared_ptr<Control> control_;
};

class LoginCoordinator {
 public:
  static constexpr std::size_t kPermits = 2;

  // Cancels the current attempt, settled or not; it stays current.
  void cancel();

  std::shared_ptr<Control> current() const;
  // Where a sign-in makes its attempt current.
  void set_current(std::shared_ptr<Control> control);
  TrySemaphore& permits() { return permits_; }

 private:
  TrySemaphore permits_{kPermits};
  mutable std::mutex lock_;
  std::shared_ptr<Control> current_;
};

}  // namespace velmar::cloud::auth_login
