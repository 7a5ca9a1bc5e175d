#include "sandbox/watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/relay.hpp"
#include "sandbox/spawn.hpp"
#include "support/spawn_setup.hpp"

extern char** environ;

namespace velmar::sandbox {

namespace {

// Our children that are not reaped yet; their pids cannot be reused until
// we reap them, so signalling them is safe. The kernel's own list when it
// keeps one, else every process whose parent we are.
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  const std::string self = std::to_string(::getpid());
  std::ifstream list("/proc/self/task/" + self + "/children");
  if (list) {
    for (pid_t pid; list >> pid;) out.push_back(pid);
    return out;
  }
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    pid_t ppid;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid())
      out.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
  }
  ::closedir(proc);
  return out;
}

// Kills bubblewrap's group while bubblewrap is still unreaped (so the group
// id cannot have been reused), then every child we hold, again after each
// reap, since bubblewrap's end hands its own children to us; until none is
// left. Bubblewrap's wait status, when it was seen.
std::optional<int> kill_and_reap(pid_t bwrap) {
  ::kill(-bwrap, SIGKILL);
  std::optional<int> bwrap_status;
  for (;;) {
    for (pid_t child : children()) ::kill(child, SIGKILL);
    int status = 0;
    const pid_t reaped = ::waitpid(-1, &status, __WALL);
    if (reaped < 0) {
      if (errno == EINTR) continue;
      return bwrap_status;  // ECHILD: nothing is left
    }
    if (reaped == bwrap) bwrap_status = status;
  }
}

}  // namespace

int watch(char** bwrap) {
  ::signal(SIGPIPE, SIG_IGN);
  // Orphans of bubblewrap become ours rather than the system's.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("velmar sandbox: subreaper");
    return 127;
  }
  for (int fd : {kAliveFd, kStatusFd})
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      std::perror("velmar sandbox: watch descriptors");
      return 127;
    }

  SpawnSetup setup;
  setup.lead_new_group();
  pid_t child = -1;
  if (int rc = ::posix_spawn(&child, bwrap[0], &setup.actions, &setup.attr, bwrap, environ)) {
    std::fprintf(stderr, "%s: %s\n", bwrap[0], std::strerror(rc));
    return 127;
  }
  // Only bubblewrap keeps the streams, the info and the relay descriptor:
  // the application sees their ends as bubblewrap closes them.
  for (int fd : {0, 1, 3, kRelayFd}) ::close(fd);
  // Without a pidfd bubblewrap's own end could not be seen: it is ended at
  // once and reported killed.
  const int ended = open_pidfd(child);
  if (ended < 0) std::perror("velmar sandbox: pidfd");
  while (ended >= 0) {
    pollfd fds[2] = {{kAliveFd, POLLIN, 0}, {ended, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[0].revents || fds[1].revents) break;
  }
  const auto status = kill_and_reap(child);
  if (status) {
    const std::string text = std::to_string(*status);
    [[maybe_unused]] const ssize_t n = ::write(kStatusFd, text.data(), text.size());
  }
  return 0;
}

}  // namespace velmar::sandbox
