#include "sandbox/relay.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/relay_channel.hpp"
#include "sandbox/spawn.hpp"
#include "sandbox/watcher.hpp"

namespace velmar::sandbox {

namespace {

int status_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// One request: one byte in, one fresh socket out. False once the host has
// gone (its end closed or broken).
bool answer(int control) {
  char request;
  const ssize_t n = ::recv(control, &request, 1, 0);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  const int fresh = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  // Without a socket the host's request times out and that one client is
  // turned away; the relay itself goes on.
  if (fresh < 0) return true;
  const bool sent = send_descriptor(control, fresh);
  ::close(fresh);
  return sent;
}

// Starts PROGRAM without our descriptor kRelayFd (made close-on-exec
// first; -1 in `fd` when that failed); -1 when it could not be forked.
pid_t start_program(char** program, int& fd) {
  fd = kRelayFd;
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) fd = -1;
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("velmar sandbox: fork");
    return -1;
  }
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(program[0], program);
    std::fprintf(stderr, "%s: %s\n", program[0], std::strerror(errno));
    ::_exit(127);
  }
  return child;
}

// The child's wait status; none when it cannot be waited for.
std::optional<int> wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// The application holds the other end of our control descriptor for as
// long as it watches this sandbox. When it dies, that end closes, and the
// program is killed and we end: the sandbox's init ends with us and takes
// every process inside along, whether or not bubblewrap's own parent-death
// signal was already in place.
int abandoned(pid_t child) {
  ::kill(child, SIGKILL);
  [[maybe_unused]] const auto status = wait_for(child);
  return 128 + SIGKILL;
}

int entry(char** program) {
  int report = -1;
  const pid_t child = start_program(program, report);
  if (child < 0) return 127;
  const int ended = open_pidfd(child);
  // Without a pidfd or a report descriptor the wait below blocks: the
  // program's end still ends us.
  while (ended >= 0 && report >= 0) {
    // A pipe's writer sees POLLERR once its reader has gone.
    pollfd fds[2] = {{ended, POLLIN, 0}, {report, 0, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & (POLLERR | POLLHUP)) return abandoned(child);
  }
  const auto status = wait_for(child);
  if (!status) return 127;
  if (report >= 0) {
    const std::string text = std::to_string(*status);
    [[maybe_unused]] const ssize_t n = ::write(report, text.data(), text.size());
  }
  return status_code(*status);
}

int relay(char** program) {
  int control = -1;
  // The server must never hold the control descriptor.
  const pid_t child = start_program(program, control);
  if (child < 0) return 127;
  const int ended = open_pidfd(child);
  // Without a pidfd or a control descriptor the wait below blocks: the
  // server's end still ends us.
  while (ended >= 0 && control >= 0) {
    pollfd fds[2] = {{ended, POLLIN, 0}, {control, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents && !answer(control)) return abandoned(child);
  }
  const auto status = wait_for(child);
  return status ? status_code(*status) : 127;
}

}  // namespace

std::optional<int> run_relay_from_arguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view flag(argv[1]);
  if (flag != kRelayFlag && flag != kEntryFlag && flag != kWatchFlag) return std::nullopt;
  if (argc < 4 || std::string_view(argv[2]) != "--") {
    std::fprintf(stderr, "Usage: Velmar %s -- PROGRAM [ARGS...]\n", argv[1]);
    return 2;
  }
  if (flag == kWatchFlag) return watch(argv + 3);
  return flag == kRelayFlag ? relay(argv + 3) : entry(argv + 3);
}

}  // namespace velmar::sandbox
