/*
 * Limits how many calendar operations are admitted at once by counting slots, and builds the
 * errors for failed and late operations.
 */
#include "services/calendar/calendar_service.hpp"

namespace velmar::services {

std::optional<AdmissionSlot> AdmissionSlot::take(std::shared_ptr<CalendarService> service) {
  std::uint64_t seen = service->admitted.load();
  do {
    // A failed exchange refreshes `seen`, so the limit is tested anew before every retry.
    if (seen >= CalendarService::kMaxAdmitted) return std::nullopt;
  } while (!service->admitted.compare_exchange_weak(seen, seen + 1));
  return AdmissionSlot(std::move(service));
}

AdmissionSlot::~AdmissionSlot() {
  // A slot that holds no service has nothing to give back.
  if (service_) service_->admitted.fetch_sub(1);
}

NativeError calendar_operation_error(std::string label, std::string message) {
  return NativeError::io_message(std::move(label), std::nullopt, std::move(message));
}

NativeError calendar_timeout(std::string label) {
  NativeError late{NativeError::Code::CalendarTimeout};
  late.operation = std::move(label);
  return late;
}

}  // namespace velmar::services
