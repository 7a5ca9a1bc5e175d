#pragma once
// The per-user instance lock: an exclusive flock on `.instance.lock` in the
// configuration directory, held for the life of the process. The kernel
// drops it when the process ends, so a file left by a crashed run never
// blocks the next start.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::app {

struct InstanceLock {
  UniqueFd fd;
  std::filesystem::path path;
};

// Takes the lock without waiting. The file is created when missing and is
// never truncated, read or written.
Result<std::shared_ptr<InstanceLock>, std::string> acquire_instance_lock(const std::filesystem::path& config_dir);

// As acquire_instance_lock, but while another process holds the lock it
// tries again every 100 ms until `window` has passed. For a start after an
// update, whose old instance may still be finishing its exit.
Result<std::shared_ptr<InstanceLock>, std::string> wait_for_instance_lock(const std::filesystem::path& config_dir,
                                                                         std::chrono::milliseconds window);

}  // namespace velmar::app
