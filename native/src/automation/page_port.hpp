#pragma once
// What the automation bridge asks of the interface's window. The app wires
// it to the shell; tests use a fake page that answers requests itself.
#include <optional>
#include <string_view>

#include "support/json.hpp"

namespace velmar::automation {

class PagePort {
 public:
  virtual ~PagePort() = default;
  // Sends an event to every listener of the interface. False when there is
  // no window `main` or the send failed. Never waits for the page, and may
  // be called with the registry lock held: it must not call back into the
  // bridge before returning.
  virtual bool emit(std::string_view event, const Json& payload) = 0;
  virtual bool has_main_window() = 0;
  // Absent when the window system cannot tell.
  virtual std::optional<bool> main_window_focused() = 0;
  // Keeps the window above others while a request waits for the user.
  virtual void set_main_window_above(bool above) = 0;
  // Asks for the user's attention and raises the window.
  virtual void request_attention() = 0;
};

}  // namespace velmar::automation
