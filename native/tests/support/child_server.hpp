#pragma once
// A test server run as a child process: its stdout is a pipe the test reads
// the server's announcement from, and its stdin stays open for as long as the
// server should live (the server stops when it closes).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace velmar::test {

class ChildServer {
 public:
  explicit ChildServer(const std::vector<std::string>& argv) {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(in, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    pid_t pid;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
    if (spawned == 0) pid_ = pid;
  }

  ~ChildServer() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (stdout_fd_ >= 0) close(stdout_fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  bool started() const { return pid_ > 0; }

  // The server's first line of output; empty when it died or stayed silent
  // for `limit`.
  std::string first_line(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::string line;
    char c;
    while (stdout_fd_ >= 0 && line.find('\n') == std::string::npos) {
      pollfd p{stdout_fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(limit.count())) != 1 || read(stdout_fd_, &c, 1) != 1) return {};
      line.push_back(c);
    }
    return line;
  }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
};

}  // namespace velmar::test
