#pragma once
// The two clocks a verified directory is judged by: the wall clock its
// validity window and the lease's expiry are written in, and the monotonic
// clock its deadline runs on, which setting the wall clock back cannot move.
#include <chrono>
#include <cstdint>
#include <memory>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::company_directory {

class DirectoryClock {
 public:
  virtual ~DirectoryClock() = default;
  virtual std::chrono::system_clock::time_point wall() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic() const = 0;
};

// The system's wall and steady clocks.
std::shared_ptr<const DirectoryClock> system_directory_clock();

// Whole milliseconds since the Unix epoch on `clock`; the sign-in-again
// error when the wall clock reads before the epoch.
Result<std::uint64_t, NativeError> now_ms(const DirectoryClock& clock);

}  // namespace velmar::company_directory
