#include "sandbox/spawn.hpp"
#include "support/spawn_setup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace velmar::sandbox {

namespace {

// Moves a descriptor above the standard streams and the descriptors handed
// on by number, so that no dup2 of the child lands on a source not yet moved.
int above_reserved(UniqueFd& fd) {
  if (fd.get() > kStatusFd) return 0;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, kStatusFd + 1);
  if (moved < 0) return errno;
  fd.reset(moved);
  return 0;
}

Result<std::pair<UniqueFd, UniqueFd>, int> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(errno);
  UniqueFd r(ends[0]), w(ends[1]);
  if (int e = above_reserved(r)) return fail(e);
  if (int e = above_reserved(w)) return fail(e);
  return std::make_pair(std::move(r), std::move(w));
}

}  // namespace

int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

Result<Spawned, int> spawn_bwrap(const std::filesystem::path& bwrap, const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& environment,
                                 int relay_fd, const std::filesystem::path& watcher) {
  UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null_in) return fail(errno);
  if (int e = above_reserved(null_in)) return fail(e);
  VELMAR_TRY(auto out, make_pipe());
  VELMAR_TRY(auto err, make_pipe());
  VELMAR_TRY(auto info, make_pipe());
  UniqueFd relay;
  if (relay_fd >= 0) {
    relay.reset(::fcntl(relay_fd, F_DUPFD_CLOEXEC, kStatusFd + 1));
    if (!relay) return fail(errno);
  }
  const bool kept = !watcher.empty();
  std::pair<UniqueFd, UniqueFd> alive, status;
  if (kept) {
    VELMAR_TRY(alive, make_pipe());
    VELMAR_TRY(status, make_pipe());
    if (::fcntl(status.first.get(), F_SETFL, O_NONBLOCK) != 0) return fail(errno);
  }

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, null_in.get(), 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.second.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err.second.get(), 2);
  posix_spawn_file_actions_adddup2(&setup.actions, info.second.get(), kInfoFd);
  if (relay) posix_spawn_file_actions_adddup2(&setup.actions, relay.get(), kRelayFd);
  // The keeper finds its two at fixed numbers, so without a relay the
  // number between stays closed.
  if (kept && !relay) posix_spawn_file_actions_addclose(&setup.actions, kRelayFd);
  if (kept) {
    posix_spawn_file_actions_adddup2(&setup.actions, alive.first.get(), kAliveFd);
    posix_spawn_file_actions_adddup2(&setup.actions, status.second.get(), kStatusFd);
  }
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, kept ? kStatusFd + 1 : relay ? kRelayFd + 1 : kInfoFd + 1);
  setup.lead_new_group();

  const std::filesystem::path& program = kept ? watcher : bwrap;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  if (kept) {
    argv.push_back(const_cast<char*>(kWatchFlag));
    argv.push_back(const_cast<char*>("--"));
    argv.push_back(const_cast<char*>(bwrap.c_str()));
  }
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  Spawned spawned;
  if (int rc = ::posix_spawn(&spawned.pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data()))
    return fail(rc);
  // Our own child cannot be reaped behind our back, so its pid is safe here.
  spawned.pidfd.reset(open_pidfd(spawned.pid));
  if (!spawned.pidfd) {
    const int e = errno;
    ::kill(-spawned.pid, SIGKILL);
    while (::waitpid(spawned.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail(e);
  }
  spawned.out = std::move(out.first);
  spawned.err = std::move(err.first);
  spawned.info = std::move(info.first);
  spawned.alive = std::move(alive.second);
  spawned.status = std::move(status.first);
  return spawned;
}

}  // namespace velmar::sandbox
