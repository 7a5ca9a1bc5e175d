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

[[noreturn]] void stall_forever(const std::string& signal) {
  if (!signal.empty()) {
    int fd = ::open(signal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void install_step_stall_from_environment() {
  const std::string step = env("VELMAR_TEST_STALL_STEP");
  if (step.empty()) return;
  const std::string arm = env("VELMAR_TEST_STALL_ARM");
  const std::string signal = env("VELMAR_TEST_STALL_SIGNAL");
  const long at = std::max(1L, std::strtol(env("VELMAR_TEST_STALL_AT").c_str(), nullptr, 10));
  auto seen = std::make_shared<std::atomic<long>>(0);
  set_fs_step_hook([step, arm, signal, at, seen](std::string_view name) {
    if (name != step) return 0;
    struct stat st{};
    if (!arm.empty() && ::stat(arm.c_str(), &st) != 0) return 0;
    if (seen->fetch_add(1) + 1 == at) stall_forever(signal);
    return 0;
  });
}

}  // namespace velmar::test_hooks
