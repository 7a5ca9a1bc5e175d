/*
 * Checks two steps an event goes through: view_may_emit decides from the view's label and the
 * event's name whether a view may send it, and EventHub turns registered listeners into calls that
 * carry the handler's number and the sender.
 */
#include "app/shell/event_hub.hpp"

#include <gtest/gtest.h>

namespace velmar::app {
namespace {

TEST(ViewMayEmit, OnlyTheEventsAViewIsNamedAsSending) {
  struct Case {
    const char* view;
    const char* event;
    bool allowed;
  };
  // Permission belongs to the pair, not to the event alone: controls-ready is allowed from
  // browser-controls and refused from main. A name nobody declared is refused too.
  const Case cases[] = {
      {"browser-controls", "browser://controls-ready", true},
      {"browser-controls", "browser://settings", true},
      {"browser-controls", "browser://escape", true},  // a core event the strip also sends
      {"main", "browser://controls-context", true},
      {"main", "browser://controls-ready", false},  // a view event of the other view
      {"browser-controls", "browser://controls-context", false},
      {"browser-controls", "browser://trust-app", false},  // core events change settings
      {"main", "browser://escape", false},
      {"main", "open-paths-requested", false},
      {"main", "made-up-event", false},
  };
  for (const auto& c : cases) EXPECT_EQ(view_may_emit(c.view, c.event), c.allowed) << c.view << " " << c.event;
}

TEST(EventHub, EveryCallNamesTheSender) {
  EventHub hub;
  hub.listen("main", "browser://escape", ListenerTarget{}, 7);
  // The last argument becomes the event's "source". Asking again below still finds handler 7's
  // listener, so building the calls doesn't use it up.
  const auto calls = hub.calls_for("main", "main", "browser://escape", Json(nullptr),
                                   catalogue::EventTarget::webview("main"), "browser-controls");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].handler, 7u);
  EXPECT_EQ(calls[0].event["source"], "browser-controls");
  EXPECT_EQ(hub.calls_for("main", "main", "browser://escape", Json(nullptr), catalogue::EventTarget::all(),
                          kCoreSender)[0]
                .event["source"],
            "core");
}

}  // namespace
}  // namespace velmar::app
