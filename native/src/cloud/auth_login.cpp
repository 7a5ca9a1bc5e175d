/*
 * Keeps an attempt's phase under one lock and the current attempt under another.
 * LoginCoordinator::cancel takes the second and then the first, so code holding phase_lock_ must
 * not call the coordinator.
 */
#include "cloud/auth_login.hpp"

namespace velmar::cloud::auth_login {

bool settled(LoginPhase phase) { return static_cast<std::uint8_t>(phase) >= 6; }

LoginPhase Control::phase() const {
  std::lock_guard guard(phase_lock_);
  return phase_;
}

void Control::set_phase(LoginPhase phase) {
  std::lock_guard guard(phase_lock_);
  phase_ = phase;
}

void Control::cancel_always() {
  std::lock_guard guard(phase_lock_);
  cancel_->store(true, std::memory_order_release);
  phase_ = LoginPhase::Cancelled;
}

void Control::cancel_unsettled() {
  std::lock_guard guard(phase_lock_);
  // Tested and written under one lock, so an attempt that reached Installed (6) first keeps it,
  // while Verifying (3) becomes Cancelled.
  if (settled(phase_)) return;
  cancel_->store(true, std::memory_order_release);
  phase_ = LoginPhase::Cancelled;
}

void LoginCoordinator::cancel() {
  std::lock_guard guard(lock_);
  if (current_) current_->cancel_always();
}

std::shared_ptr<Control> LoginCoordinator::current() const {
  std::lock_guard guard(lock_);
  return current_;
}

void LoginCoordinator::set_current(std::shared_ptr<Control> control) {
  std::lock_guard guard(lock_);
  current_ = std::move(control);
}

}  // namespace velmar::cloud::auth_login
