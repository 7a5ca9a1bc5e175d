#include "catalogue/body_guard.hpp"

namespace velmar::catalogue {

Answer body_failure(std::string_view command, std::string_view what) {
  return fail(nlohmann::json{{"code", "io_error"},
                             {"operation", std::string(command)},
                             {"path", nullptr},
                             {"message", std::string(what)}});
}

}  // namespace velmar::catalogue
