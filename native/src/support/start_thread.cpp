/*
 * Holds the start probe, null by default, and turns thread failures into a stderr line or an
 * io_error.
 */
#include "support/start_thread.hpp"

#include <cstdio>

namespace velmar {

constinit std::atomic<ThreadStartProbe> thread_start_probe{nullptr};

void report_escaped_failure(std::string_view task, std::exception_ptr failure) noexcept {
  // Copied because a string_view need not end in the null byte that %s relies on.
  const std::string name(task);
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Velmar: uncaught failure in %s: %s\n", name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "Velmar: uncaught failure in %s\n", name.c_str());
  }
}

NativeError thread_start_error(std::string_view task, int err) {
  return NativeError::io_errno("Start " + std::string(task), std::nullopt, err);
}

}  // namespace velmar
