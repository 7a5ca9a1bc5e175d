#pragma once
// Running the GTK main loop from a test while windows and outside programs
// act, every wait bounded.
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/private_x_session.hpp"

namespace velmar::test {

inline void pump_for_a_moment() {
  for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// Runs the main loop until `done` holds, at most 10 s.
inline bool pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs a program while the main loop keeps answering the X server.
inline bool run_while_pumping(std::vector<std::string> args) {
  args.insert(args.begin(), {"timeout", "-s", "KILL", "20"});
  const pid_t pid = spawn_in_group(args);
  int status = -1;
  const bool ended = pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) end_group(pid);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velmar::test
