#pragma once
// What the sandbox suites ask of this machine: whether the sandbox user can
// start bubblewrap at all (else the case is skipped with the reason), and
// which processes are left.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

// The command line of the process behind a /proc entry, its arguments
// separated by NULs; empty once the process is gone, even in the middle of
// the read (a stream would throw then).
inline std::string command_line(const std::filesystem::path& process) {
  std::string out;
  const int fd = ::open((process / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return n < 0 ? std::string() : out;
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
    if (command_line(entry.path()).find(token) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace velmar::test

#define SKIP_WITHOUT_SANDBOX()                                                                       \
  do {                                                                                               \
    if (const std::string why = velmar::test::sandbox_unavailable_reason(); !why.empty())            \
      GTEST_SKIP() << "bubblewrap cannot start here (missing, or user namespaces are off): " << why; \
  } while (0)
