#pragma once
// A virtual X server of the test's own with a real window manager, so
// windows are placed, stacked and moved as on a desktop, and real input
// arrives through XTEST (xdotool). Children run in their own process
// groups and are ended with them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/bounded_child.hpp"
#include "support/child_exit.hpp"

namespace velmar::test {

inline pid_t spawn_in_group(std::vector<std::string> args, int keep_fd = -1) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

inline void end_group(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  if (!wait_for_child(pid, std::chrono::seconds(5))) ::kill(-pid, SIGKILL);
}

// Polls `done` every 20 ms until it holds or `limit` passes.
inline bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class PrivateXSession {
 public:
  // Starts the server (`screen` like "1440x900x24"), points DISPLAY at it
  // and starts the window manager. `error()` says what failed.
  explicit PrivateXSession(const std::string& screen) {
    int fds[2];
    if (::pipe(fds) != 0) {
      error_ = "pipe";
      return;
    }
    server_ = spawn_in_group({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                             fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      error_ = "Xvfb did not start";
      return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    wm_ = spawn_in_group({"openbox", "--sm-disable"});
    // It names itself early in its start and lists the windows it manages
    // once it has taken over the screen; a window mapped before then may
    // keep where it was created.
    const bool wm_up = wm_ > 0 && poll_until(
                                      [] {
                                        return run_bounded({"xprop", "-root", "_NET_CLIENT_LIST"})
                                                   .out.find("_NET_CLIENT_LIST(WINDOW)") != std::string::npos;
                                      },
                                      std::chrono::seconds(20));
    if (!wm_up) error_ = "openbox did not start";
  }
  ~PrivateXSession() {
    end_group(wm_);
    end_group(server_);
  }
  PrivateXSession(const PrivateXSession&) = delete;
  PrivateXSession& operator=(const PrivateXSession&) = delete;

  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }

 private:
  pid_t server_ = -1, wm_ = -1;
  std::string display_, error_;
};

}  // namespace velmar::test
