#pragma once
// What a command body may use of the running application: the process-wide
// states, the task runtime and the event channel to the page.
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/runtime.hpp"
#include "support/state_registry.hpp"

namespace velmar::catalogue {

// Where an event goes: every listener, one web view, or one window.
struct EventTarget {
  enum class Kind { All, WebView, Window } kind = Kind::All;
  std::string label;

  static EventTarget all() { return {}; }
  static EventTarget webview(std::string l) { return {Kind::WebView, std::move(l)}; }
  static EventTarget window(std::string l) { return {Kind::Window, std::move(l)}; }
};

// A command's answer: the success value, or the error value (a NativeError
// object or, for older commands and dispatch failures, a JSON string).
using Answer = Result<Json, Json>;

inline Answer answer_error_text(std::string text) { return fail(Json(std::move(text))); }

class CommandContext {
 public:
  virtual ~CommandContext() = default;
  virtual StateRegistry& states() = 0;
  virtual Runtime& runtime() = 0;
  // Sends an event; never waits for the page. Safe from any thread.
  virtual void emit(std::string_view event, Json payload, EventTarget target) = 0;
  // Whether a listing may come in the bridge's packed form, written by the
  // command itself (`packed_listing`): true where answers only go on to the
  // page through the bridge.
  virtual bool takes_packed_listings() const { return false; }
};

}  // namespace velmar::catalogue

namespace velmar {

// The command answer for a NativeError.
inline catalogue::Answer answer_error(const NativeError& e) { return fail(e.to_json()); }

}  // namespace velmar
