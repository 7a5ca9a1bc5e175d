#pragma once
// The last guard around a command body. A body that throws is a bug, but
// no argument of any shape may end the process: the page gets an error
// value naming the command instead.
#include <exception>
#include <string_view>
#include <utility>

#include "catalogue/command_context.hpp"

namespace velmar::catalogue {

// The io_error answer for a body that failed with `what`.
Answer body_failure(std::string_view command, std::string_view what);

template <class Body>
Answer guarded(std::string_view command, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    return body_failure(command, e.what());
  } catch (...) {
    return body_failure(command, "the command failed unexpectedly");
  }
}

}  // namespace velmar::catalogue
