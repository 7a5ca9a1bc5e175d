/*
 * Turns the failure of a command body into an error answer naming the command.
 */
#include "catalogue/body_guard.hpp"

namespace velmar::catalogue {

Answer body_failure(std::string_view command, std::string_view what) {
  return answer_error(NativeError::io_message(std::string(command), std::nullopt, std::string(what)));
}

}  // namespace velmar::catalogue
