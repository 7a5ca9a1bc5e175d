/*
 * Holds up one chosen occurrence of a named file-system step. The settings are read once at
 * install; afterwards the hook sees each step, counts the matching ones and blocks the calling
 * thread at the chosen number. It returns 0, the same answer as having no hook.
 */
#include "test_hooks/app/step_stall.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>

#include "fs/fs_step.hpp"

namespace velmar::test_hooks {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Until the release file appears; forever without one.
void stall(const std::string& signal, const std::string& release) {
  if (!signal.empty()) {
    // Created before the wait starts, so a test that sees the file knows the step has been
    // reached.
    int fd = ::open(signal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  while (release.empty() || !exists(release))
    std::this_thread::sleep_for(release.empty() ? std::chrono::milliseconds(3'600'000) : std::chrono::milliseconds(10));
}

}  // namespace

void install_step_stall_from_environment() {
  const std::string step = env("VELMAR_TEST_STALL_STEP");
  if (step.empty()) return;
  const std::string arm = env("VELMAR_TEST_STALL_ARM");
  const std::string signal = env("VELMAR_TEST_STALL_SIGNAL");
  const std::string release = env("VELMAR_TEST_STALL_RELEASE");
  // An unset or non-numeric value parses as 0 and is raised to 1, the first occurrence.
  const long at = std::max(1L, std::strtol(env("VELMAR_TEST_STALL_AT").c_str(), nullptr, 10));
  // The hook is copied for each step it is asked about, so the count sits behind a shared pointer
  // that the copies have in common.
  auto seen = std::make_shared<std::atomic<long>>(0);
  set_fs_step_hook([step, arm, signal, release, at, seen](std::string_view name) {
    if (name != step) return 0;
    if (!arm.empty() && !exists(arm)) return 0;
    // Equality makes this happen once: with at = 2 the first match passes, the second stalls and
    // the third passes.
    if (seen->fetch_add(1) + 1 == at) stall(signal, release);
    return 0;
  });
}

}  // namespace velmar::test_hooks
