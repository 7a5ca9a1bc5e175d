#pragma once
// The shell's own operations that the page library calls under
// "plugin:<plugin>|<operation>" names: events, base directories and the
// caller's window. Their arguments are declared like catalogue commands and
// decoded by the same checked decoder; no argument can end the process.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/shell/event_hub.hpp"
#include "catalogue/command_entry.hpp"
#include "catalogue/decode_args.hpp"
#include "support/result.hpp"

namespace velmar::app {

// All plugin operations with their declared arguments (kind unused).
std::span<const catalogue::CommandEntry> plugin_operations();

// What a page may ask of the window it sits in.
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual void close() = 0;
  virtual void destroy() = 0;
  // Fails when no pointer press is there to drag from.
  virtual Result<Ok, std::string> start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  virtual void request_attention(bool on) = 0;
};

// Sends an event that a web view emits, naming the view as its source.
using ViewEmitter = std::function<void(std::string_view event, const Json& payload,
                                       const catalogue::EventTarget& target, std::string_view source)>;

class PluginOperations {
 public:
  PluginOperations(EventHub& events, ViewEmitter emit) : events_(events), emit_(std::move(emit)) {}

  // Runs one operation for the web view `view`; `window` is its window, or
  // null when it has none. Main thread. Never throws: bad arguments and
  // faults of a body are error answers.
  catalogue::Answer handle(std::string_view name, const catalogue::Payload& payload, const std::string& view,
                           WindowControls* window);

 private:
  catalogue::Answer run(const catalogue::CommandEntry& op, const catalogue::CommandArgs& args, const std::string& view,
                        WindowControls* window);

  EventHub& events_;
  ViewEmitter emit_;
};

}  // namespace velmar::app
