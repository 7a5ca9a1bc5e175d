/*
 * Keeps an attempt's phase under its lock and points weakly at the current attempt, so current()
 * gives null once the last owner has let go.
 */
#include "cloud/auth_reauthentication.hpp"

namespace velmar::cloud::auth_reauthentication {

std::uint8_t Control::phase() const {
  std::lock_guard guard(phase_lock_);
  return phase_;
}

void Control::set_phase(std::uint8_t phase) {
  std::lock_guard guard(phase_lock_);
  phase_ = phase;
}

void Control::release() {
  // Set even for an attempt that is already settled; only its phase is left alone then.
  released_.store(true, std::memory_order_release);
  std::lock_guard guard(phase_lock_);
  if (phase_ >= kFirstSettledPhase) return;
  phase_ = applied() ? kFailedPhase : kReleasedPhase;
}

std::shared_ptr<Control> ReauthenticationCoordinator::current() const {
  std::lock_guard guard(lock_);
  return current_.lock();
}

void ReauthenticationCoordinator::set_current(const std::shared_ptr<Control>& control) {
  std::lock_guard guard(lock_);
  current_ = control;
}

}  // namespace velmar::cloud::auth_reauthentication
