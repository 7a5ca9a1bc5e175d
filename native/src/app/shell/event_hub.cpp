/*
 * Keeps each view's listeners in the order they registered and works out which of them an event
 * calls. An event passes two tests: its name must equal the listener's, and its address must fit
 * both the view being served and the target the listener asked for. The result is a list of
 * handler ids with event records; running them is left to the caller. The parsers turn the page's
 * JSON into these targets and addresses.
 */
#include "app/shell/event_hub.hpp"

#include <algorithm>

#include "catalogue/event_names.hpp"

namespace velmar::app {

namespace {
using Kind = ListenerTarget::Kind;
using To = catalogue::EventTarget::Kind;

// The address must first name this view or window, and then the listener must accept that kind of
// address. An event sent to web view "main" reaches Any, and AnyLabel or Webview listeners
// labelled "main", but not a Window listener with the same label.
bool reaches(const ListenerTarget& l, const std::string& view, const std::string& window,
             const catalogue::EventTarget& to) {
  switch (to.kind) {
    case To::All:
      return true;
    case To::WebView:
      if (to.label != view) return false;
      return l.kind == Kind::Any || ((l.kind == Kind::AnyLabel || l.kind == Kind::Webview) && l.label == view);
    case To::Window:
      if (to.label != window) return false;
      return l.kind == Kind::Any || ((l.kind == Kind::AnyLabel || l.kind == Kind::Window) && l.label == window);
  }
  return false;
}
}  // namespace

bool parse_listener_target(const nlohmann::json& j, ListenerTarget& out) {
  // Cleared first, so null leaves Any with no label. After a false return the label may already be
  // filled in, so the result must not be used.
  out = {};
  if (j.is_null()) return true;
  if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string()) return false;
  const auto kind = j["kind"].get<std::string>();
  if (kind == "Any") return true;
  if (!j.contains("label") || !j["label"].is_string()) return false;
  out.label = j["label"].get<std::string>();
  if (kind == "AnyLabel") out.kind = Kind::AnyLabel;
  else if (kind == "Window") out.kind = Kind::Window;
  else if (kind == "Webview") out.kind = Kind::Webview;
  else return false;
  return true;
}

bool parse_event_target(const nlohmann::json& j, catalogue::EventTarget& out) {
  ListenerTarget t;
  if (!parse_listener_target(j, t)) return false;
  switch (t.kind) {
    case Kind::Any: out = catalogue::EventTarget::all(); break;
    case Kind::Window: out = catalogue::EventTarget::window(t.label); break;
    // A bare label names the web view; the app's windows and views share labels.
    case Kind::AnyLabel:
    case Kind::Webview: out = catalogue::EventTarget::webview(t.label); break;
  }
  return true;
}

std::uint32_t EventHub::listen(const std::string& view, std::string event, ListenerTarget target,
                               std::uint64_t handler) {
  // One counter serves all views, so ids do not repeat from view to view or after a page load.
  const auto id = next_id_++;
  views_[view].push_back(Listener{id, std::move(event), std::move(target), handler});
  return id;
}

void EventHub::unlisten(const std::string& view, const std::string& event, std::uint32_t id) {
  auto it = views_.find(view);
  if (it == views_.end()) return;
  // Both id and name must match; a mismatch or an unknown id removes nothing.
  std::erase_if(it->second, [&](const Listener& l) { return l.id == id && l.event == event; });
}

// Looks at the name only, so a listener counts here even if its target would keep a given event
// from it.
bool EventHub::has_listener(const std::string& view, const std::string& event) const {
  auto it = views_.find(view);
  return it != views_.end() &&
         std::any_of(it->second.begin(), it->second.end(), [&](const Listener& l) { return l.event == event; });
}

// The first entry with the event's name decides, view events before core events; a name in neither
// table is refused.
bool view_may_emit(std::string_view view, std::string_view event) {
  for (const auto& e : catalogue::kViewEvents)
    if (e.name == event) return e.from == view;
  for (const auto& e : catalogue::kCoreEvents)
    if (e.name == event) return !e.also_from.empty() && e.also_from == view;
  return false;
}

std::vector<CallbackCall> EventHub::calls_for(const std::string& view, const std::string& window,
                                              const std::string& event, const Json& payload,
                                              const catalogue::EventTarget& to, std::string_view source) const {
  std::vector<CallbackCall> calls;
  auto it = views_.find(view);
  if (it == views_.end()) return calls;
  for (const auto& l : it->second) {
    if (l.event != event || !reaches(l.target, view, window, to)) continue;
    calls.push_back({l.handler, Json{{"event", event}, {"id", l.id}, {"payload", payload}, {"source", source}}});
  }
  return calls;
}

}  // namespace velmar::app
