#pragma once
// The bubble's side of the command bridge: the page reads and switches the
// bubble and hands it its feed; the bubble's reports become events to the
// main window. The bridge relays only: it checks the feed's size and bytes
// and parses each report's payload so that events carry JSON values.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/handler_table.hpp"
#include "support/json.hpp"

namespace velmar::panels {

inline constexpr std::size_t kMaxBubbleFeedBytes = 4194304;

// How the bubble reports a user action: the kind and its payload as JSON text.
using BubbleEmit = std::function<void(const char* kind, const char* payload)>;

// The native bubble, as the bridge drives it. Calls that change it are
// posted to the main thread and run after the command has answered. The
// switch is not among them: the bubble follows the stored setting, whoever
// writes it.
class BubblePanel {
 public:
  virtual ~BubblePanel() = default;
  virtual void post_install(BubbleEmit emit) = 0;
  virtual void post_feed(std::string feed) = 0;
};

// The feed's checks, size first: null when it may go to the bubble.
std::optional<std::string> bubble_feed_refusal(std::string_view feed);

struct BubbleEvent {
  std::string name;
  Json payload;
};
// The event a report becomes, or none: an unknown kind, a missing text or
// a payload that is not JSON sends nothing.
std::optional<BubbleEvent> bubble_event(const char* kind, const char* payload);

// Hands the bubble its reporting callback: each report becomes an event
// through `send` (to the main window).
void install_bubble_bridge(BubblePanel& panel, std::function<void(BubbleEvent)> send);

void register_bubble_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::panels
