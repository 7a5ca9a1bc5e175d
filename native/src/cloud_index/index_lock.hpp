#pragma once
// The lock file that serialises writers of the cloud index across
// processes: an exclusive flock, waited for within a bound so that a stuck
// or hostile holder answers `busy` instead of holding the writer forever.
#include <chrono>
#include <filesystem>
#include <memory>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"
#include "support/wait_clock.hpp"

namespace velmar::cloud {

inline constexpr const char* kIndexLockName = "cloud-index.lock";

struct LockWait {
  std::shared_ptr<WaitClock> clock = steady_wait_clock();
  // Long enough for another writer's 8 MiB write and flush on a slow disk.
  std::chrono::milliseconds bound{5000};
  std::chrono::milliseconds retry{5};
};

// Opens (creating 0600) "cloud-index.lock" in the open folder `dir` (shown
// as `dir_path`) and takes the lock; closing the descriptor releases it.
Result<UniqueFd, NativeError> lock_cloud_index(int dir, const std::filesystem::path& dir_path, const LockWait& wait);

}  // namespace velmar::cloud
