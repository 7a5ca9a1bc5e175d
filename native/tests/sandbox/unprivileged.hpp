#pragma once
// Sandbox tests run as an ordinary user: bubblewrap run by root behaves
// otherwise (and root could read the home folder anyway). When the suite
// runs as root, each case's body runs in a forked child that has become
// nobody (65534); the child's text answer comes back on a pipe.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace velmar::test {

inline constexpr uid_t kNobody = 65534;

inline bool running_as_root() { return ::getuid() == 0; }

// The body's answer, or none when the child failed or took over 2 minutes.
inline std::optional<std::string> as_sandbox_user(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(ends[0]);
    if (running_as_root() && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                              ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(2);
    std::string answer;
    try {
      answer = body();
    } catch (...) {
      ::_exit(3);
    }
    for (std::size_t done = 0; done < answer.size();) {
      const ssize_t n = ::write(ends[1], answer.data() + done, answer.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string answer;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    pollfd p{ends[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[4096];
    const ssize_t n = ::read(ends[0], chunk, sizeof chunk);
    if (n > 0) answer.append(chunk, static_cast<std::size_t>(n));
    else ended = true;
  }
  ::close(ends[0]);
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer;
}

}  // namespace velmar::test
