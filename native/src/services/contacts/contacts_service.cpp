#include "services/contacts/contacts_service.hpp"

namespace velmar::services {

NativeError contacts_error(std::string label, std::string message) {
  return NativeError::io_message(std::move(label), std::nullopt, std::move(message));
}

NativeError contacts_task_failure(std::string label, std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return join_error(std::move(label), e.what());
  } catch (...) {
    return join_error(std::move(label), "task failed");
  }
}

}  // namespace velmar::services
