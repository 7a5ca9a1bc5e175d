#include "sandbox/availability.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "sandbox/profile.hpp"
#include "sandbox/spawn.hpp"

namespace velmar::sandbox {

namespace {

// An empty sandbox starts in milliseconds; a machine that takes longer than
// this cannot run checks either.
constexpr int kProbeWaitMs = 10000;

// Whether an empty sandbox with the same namespaces as a real one starts
// and runs `true`; none when the probe itself could not be run.
std::optional<bool> probe(const std::filesystem::path& bwrap) {
  std::vector<std::string> args = isolation_arguments();
  args.insert(args.end(), {"--", "true"});
  auto spawned = spawn_bwrap(bwrap, args, {{"PATH", "/usr/bin:/bin"}});
  if (!spawned) return std::nullopt;
  pollfd ended{spawned->pidfd.get(), POLLIN, 0};
  int ready;
  while ((ready = ::poll(&ended, 1, kProbeWaitMs)) < 0 && errno == EINTR) {
  }
  // The empty sandbox ends with bubblewrap: --die-with-parent.
  ::kill(-spawned->pid, SIGKILL);
  int status = 0;
  while (::waitpid(spawned->pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return std::nullopt;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Result<Ok, NativeError> available(const std::filesystem::path& bwrap) {
  struct stat st {};
  if (::stat(bwrap.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(bwrap.c_str(), X_OK) != 0)
    return fail(NativeError::unsupported(kUnavailable));
  static std::mutex lock;
  static std::map<std::filesystem::path, bool> known;
  std::lock_guard guard(lock);
  auto it = known.find(bwrap);
  if (it == known.end()) {
    const auto answer = probe(bwrap);
    if (!answer) return fail(NativeError::unsupported(kUnavailable));
    it = known.emplace(bwrap, *answer).first;
  }
  if (!it->second) return fail(NativeError::unsupported(kUnavailable));
  return Ok{};
}

}  // namespace velmar::sandbox
