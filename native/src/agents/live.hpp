#pragma once
// What a live agent run produces: events for the interface while it runs,
// lines to write back to the agent, and one result at the end.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace velmar::agents {

struct LiveEvent {
  std::string kind;  // "delta" (reply text) or "activity" (a progress notice)
  std::string text;
  static LiveEvent activity(std::string text) { return {"activity", std::move(text)}; }
  static LiveEvent delta(std::string text) { return {"delta", std::move(text)}; }
  bool operator==(const LiveEvent&) const = default;
};

// Delivers one event; called in the order the run produced them.
using LiveSink = std::function<void(const LiveEvent&)>;

struct LiveOutput {
  std::string text;
  std::vector<std::string> images;  // Base64, at most one
  std::optional<std::string> session_id;
  std::optional<std::uint32_t> context_tokens;
  bool resumed = false;
};

// What decoding one line yields.
struct Update {
  std::vector<nlohmann::json> requests;  // lines for the agent's standard input
  std::vector<LiveEvent> events;
  bool active = false;  // the agent shows it is working, even without events
};

}  // namespace velmar::agents
