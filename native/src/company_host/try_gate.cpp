/*
 * Counts free permits under a mutex and refuses at once when none is left.
 */
#include "company_host/try_gate.hpp"

namespace velmar::company_host {

std::shared_ptr<TryGate> TryGate::create(int permits, std::string operation) {
  return std::shared_ptr<TryGate>(new TryGate(permits, std::move(operation)));
}

Result<TryGate::Permit, NativeError> TryGate::try_take(const std::shared_ptr<TryGate>& gate) {
  std::lock_guard guard(gate->lock_);
  if (gate->free_ == 0) return fail(NativeError::busy(gate->operation_));
  --gate->free_;
  // The permit shares ownership of the gate, which therefore outlives it.
  return Permit(gate);
}

void TryGate::give() {
  std::lock_guard guard(lock_);
  ++free_;
}

}  // namespace velmar::company_host
