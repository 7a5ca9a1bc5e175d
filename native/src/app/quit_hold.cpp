#include "app/quit_hold.hpp"

#include <mutex>

#include "platform/current_event.hpp"

namespace velmar::app::quit_hold {

namespace {

// A later time minus an earlier one; never negative.
std::chrono::nanoseconds since(std::chrono::nanoseconds later, std::chrono::nanoseconds earlier) {
  return later > earlier ? later - earlier : std::chrono::nanoseconds::zero();
}

}  // namespace

bool decide(std::optional<Hold>& press, std::chrono::nanoseconds now, bool keyboard) {
  if (!keyboard) return true;
  auto started = press && since(now, press->last) <= kMaxGap ? press->started : now;
  press = Hold{started, now};
  return since(now, started) >= kHoldToQuit;
}

bool should_quit() {
  static std::mutex mutex;
  static std::optional<Hold> press;
  // Only an activation by some event other than a key press (a click in the
  // menu) skips the hold; none known counts as the keyboard.
  bool keyboard = activated_by_keyboard();
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::lock_guard lock(mutex);
  return decide(press, std::chrono::duration_cast<std::chrono::nanoseconds>(now), keyboard);
}

}  // namespace velmar::app::quit_hold
