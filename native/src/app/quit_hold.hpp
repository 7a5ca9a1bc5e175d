#pragma once
// Hold-to-quit: the Quit shortcut must be held (or tapped repeatedly in
// quick succession) for 0.9 s, so that a stray key press does not close the
// workspace; choosing Quit with the pointer quits at once.
#include <chrono>
#include <optional>

namespace velmar::app::quit_hold {

// Longest gap between two presses that still belong to one hold.
inline constexpr std::chrono::nanoseconds kMaxGap = std::chrono::milliseconds(700);
// Hold length from which quitting is allowed.
inline constexpr std::chrono::nanoseconds kHoldToQuit{900'000'000};

// The current hold, on the monotonic clock.
struct Hold {
  std::chrono::nanoseconds started;
  std::chrono::nanoseconds last;
};

// One activation of Quit at monotonic time `now`: true means quit now. A
// non-keyboard activation quits at once and leaves the hold untouched.
bool decide(std::optional<Hold>& press, std::chrono::nanoseconds now, bool keyboard);

// decide() over the process-wide hold, the monotonic clock and, on the main
// thread, the kind of GTK event being handled.
bool should_quit();

}  // namespace velmar::app::quit_hold
