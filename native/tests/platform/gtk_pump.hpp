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

// Runs the main loop until `done` holds, at most 30 s: a window's first
// appearance under a window manager can take seconds on a loaded machine.
inline bool pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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

// Input sent before now has reached the loop once the server answered a
// round trip on the test's own connection and the loop has run dry. An
// outside program asking where the pointer is would not do: it fails when
// the window under the pointer goes away while it looks.
inline void settle_input() {
  gdk_display_sync(gdk_display_get_default());
  pump_for_a_moment();
}

// xdotool's "mousemove --sync" waits until the pointer has left where it
// was, so a move to where it already is would never return. The command
// line for a move to (x, y) followed by `then`: synced only when the pointer
// is elsewhere.
inline std::vector<std::string> pointer_to(int x, int y, std::vector<std::string> then = {}) {
  int px = 0, py = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())), nullptr,
                          &px, &py);
  const bool there = px == x && py == y;
  std::vector<std::string> args{"xdotool", "mousemove"};
  if (!there) args.push_back("--sync");
  args.insert(args.end(), {std::to_string(x), std::to_string(y)});
  args.insert(args.end(), then.begin(), then.end());
  return args;
}

}  // namespace velmar::test
