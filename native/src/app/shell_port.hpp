#pragma once
// What the core asks of the desktop shell. The GTK shell implements it;
// tests use a fake.
#include <nlohmann/json.hpp>
#include <functional>
#include <string>
#include <string_view>

#include "catalogue/command_context.hpp"

namespace velmar::app {

class ShellPort {
 public:
  virtual ~ShellPort() = default;
  // Delivers an event to the page(s); called on the main thread.
  virtual void deliver_event(std::string_view event, const Json& payload,
                             const catalogue::EventTarget& target) = 0;
  // Un-minimises, shows and focuses the window `main`; main thread.
  virtual void focus_main_window() = 0;
  // Marks the window `main` as wanting the user (the taskbar flashes it)
  // until it is next activated; main thread.
  virtual void request_main_window_attention() = 0;
  // Whether the window `main` is the active window; any thread.
  virtual bool main_window_active() const = 0;
  // Whether the window `main` is shown, not minimised and not mostly
  // covered by other programs' windows; main thread. A shell that cannot
  // tell answers yes, so nothing floats over it.
  virtual bool main_window_in_view() const { return true; }
  // The key of the display holding the window `main` (as the floating
  // panels name displays); empty when unknown. Main thread.
  virtual std::string main_window_display() const { return {}; }
  // `fn` is called on the main thread each time the window `main` becomes
  // the active window or stops being it.
  virtual void observe_main_window_activity(std::function<void()> fn) { (void)fn; }
  // Keeps the window `main` above the others while the user is asked
  // something, or lets it go; main thread.
  virtual void keep_main_window_above(bool above) = 0;
  // The user asked to quit: while the page guards closing it gets the
  // window's close request and decides (unsaved text keeps the app open),
  // unless it does not answer in time, when the user chooses; otherwise the
  // event loop ends. Main thread.
  virtual void request_quit() = 0;
};

}  // namespace velmar::app
