#pragma once
// The page's event listeners, kept per web view, and the choice of which
// listeners an event reaches. Main thread only.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/command_context.hpp"

namespace velmar::app {

struct ListenerTarget {
  enum class Kind { Any, AnyLabel, Window, Webview } kind = Kind::Any;
  std::string label;
};

// Decodes `{kind, label?}` as the page library sends it; null or absent is Any.
bool parse_listener_target(const nlohmann::json& j, ListenerTarget& out);
// The same shape, as an address for plugin:event|emit_to.
bool parse_event_target(const nlohmann::json& j, catalogue::EventTarget& out);

struct Listener {
  std::uint32_t id;
  std::string event;
  ListenerTarget target;
  std::uint64_t handler;  // the page's callback id
};

// The sender named in an event record's `source` for events of the core; a
// web view's own events carry its label instead.
inline constexpr std::string_view kCoreSender = "core";

// Whether the web view `view` may send `event` through emit-to: only the
// view-to-view events it is the named sender of, and the core events it is
// listed as also sending. Anything else would let a page pose as the core.
bool view_may_emit(std::string_view view, std::string_view event);

// One pending call of a page callback: the handler id and `{event, id, payload, source}`.
struct CallbackCall {
  std::uint64_t handler;
  Json event;
};

class EventHub {
 public:
  std::uint32_t listen(const std::string& view, std::string event, ListenerTarget target, std::uint64_t handler);
  void unlisten(const std::string& view, const std::string& event, std::uint32_t id);
  // A page load drops every listener of that view.
  void clear(const std::string& view) { views_.erase(view); }
  bool has_listener(const std::string& view, const std::string& event) const;

  // The calls that an event addressed to `to` makes in the web view `view`
  // of the window `window`; `source` is who sent it.
  std::vector<CallbackCall> calls_for(const std::string& view, const std::string& window, const std::string& event,
                                      const Json& payload, const catalogue::EventTarget& to,
                                      std::string_view source) const;

 private:
  std::map<std::string, std::vector<Listener>> views_;
  std::uint32_t next_id_ = 1;
};

}  // namespace velmar::app
