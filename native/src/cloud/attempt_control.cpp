#include "cloud/attempt_control.hpp"

namespace velmar::cloud::attempt {

std::uint8_t WorkControl::phase() const {
  std::lock_guard guard(phase_lock_);
  return phase_;
}

void WorkControl::set_phase(std::uint8_t phase) {
  std::lock_guard guard(phase_lock_);
  phase_ = phase;
}

void WorkControl::release() {
  released_.store(true, std::memory_order_release);
  std::lock_guard guard(phase_lock_);
  if (phase_ >= kFirstSettledPhase) return;
  phase_ = applied() ? landing_.applied : landing_.unapplied;
}

void InterfaceControl::cancel() {
  cancelled_.store(true, std::memory_order_release);
  std::lock_guard guard(lock_);
  if (observer_) observer_->cancel();
}

void InterfaceControl::observe(std::optional<WorkObserver> observer) {
  std::lock_guard guard(lock_);
  observer_ = std::move(observer);
}

}  // namespace velmar::cloud::attempt
