#pragma once
// The exclusive lock on "cloud-credentials.lock" that keeps every process
// sharing the configuration folder to one credential operation at a time.
// The wait is bounded: a process that holds the lock and never lets go
// (stuck, or hostile) costs the caller a `busy` answer, never a sign-out
// that hangs.
#include <chrono>
#include <memory>

#include "cloud_session/store_files.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"
#include "support/wait_clock.hpp"

namespace velmar::cloud_session {

inline constexpr std::string_view kCredentialLockName = "cloud-credentials.lock";

struct LockWait {
  std::shared_ptr<WaitClock> clock = steady_wait_clock();
  // How long another holder is waited for.
  std::chrono::milliseconds limit = std::chrono::seconds(5);
  // How often the lock is tried again meanwhile.
  std::chrono::milliseconds retry = std::chrono::milliseconds(5);
};

class CredentialStorageLock {
 public:
  static Result<CredentialStorageLock, NativeError> acquire(const ConfigFolder& folder, const LockWait& wait);
  CredentialStorageLock(CredentialStorageLock&&) = default;
  // Unlocked, then closed.
  ~CredentialStorageLock();

 private:
  explicit CredentialStorageLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace velmar::cloud_session
