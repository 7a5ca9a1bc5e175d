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
#include <string_view>

#include "sandbox/relay_channel.hpp"
#include "sandbox/spawn.hpp"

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

int relay(char** program) {
  int control = kRelayFd;
  // The server must never hold the control descriptor.
  if (::fcntl(control, F_SETFD, FD_CLOEXEC) != 0) control = -1;
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("velmar preview relay: fork");
    return 127;
  }
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(program[0], program);
    std::fprintf(stderr, "%s: %s\n", program[0], std::strerror(errno));
    ::_exit(127);
  }
  const int ended = open_pidfd(child);
  for (;;) {
    pollfd fds[2] = {{ended, POLLIN, 0}, {control, POLLIN, 0}};
    // Without a pidfd the wait below blocks: the server's end still ends us.
    if (ended < 0) break;
    if (::poll(fds, control >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (control >= 0 && fds[1].revents && !answer(control)) {
      ::close(control);
      control = -1;
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  return status_code(status);
}

}  // namespace

std::optional<int> run_relay_from_arguments(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != kRelayFlag) return std::nullopt;
  if (argc < 4 || std::string_view(argv[2]) != "--") {
    std::fputs("Usage: Velmar --preview-relay -- PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  return relay(argv + 3);
}

}  // namespace velmar::sandbox
