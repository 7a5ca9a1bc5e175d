/*
 * Builds the NativeError for contacts failures from a label and a message.
 */
#include "services/contacts/contacts_service.hpp"

namespace velmar::services {

NativeError contacts_error(std::string label, std::string message) {
  return NativeError::io_message(std::move(label), std::nullopt, std::move(message));
}

}  // namespace velmar::services
