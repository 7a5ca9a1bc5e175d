#pragma once
// What the sandbox suites ask of this machine: whether the sandbox user can
// start bubblewrap at all (else the case is skipped with the reason), and
// which processes are left.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/availability.hpp"
#include "sandbox/unprivileged.hpp"

namespace velmar::test {

// Why sandboxes cannot start here for the sandbox user, or empty.
inline std::string sandbox_unavailable_reason() {
  static const std::string reason = [] {
    const auto answer = as_sandbox_user([] {
      const auto ok = sandbox::available();
      return ok ? std::string() : ok.error().text();
    });
    if (!answer) return std::string("the sandbox user's probe did not answer");
    return *answer;
  }();
  return reason;
}

// Processes whose command line holds `token`, anywhere on this machine.
inline int processes_holding(const std::string& token) {
  namespace fs = std::filesystem;
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit) || name == std::to_string(::getpid()))
      continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(token) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace velmar::test

#define SKIP_WITHOUT_SANDBOX()                                                                       \
  do {                                                                                               \
    if (const std::string why = velmar::test::sandbox_unavailable_reason(); !why.empty())            \
      GTEST_SKIP() << "bubblewrap cannot start here (missing, or user namespaces are off): " << why; \
  } while (0)
