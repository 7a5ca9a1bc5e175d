#pragma once
// The page state: read from the page view, stored, and sent only when it
// changed; and the poller that keeps it fresh while the browser is shown.
#include <cstdint>

#include "browser/bounds.hpp"
#include "browser/browser_host.hpp"
#include "browser/page_state.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::browser {

inline constexpr std::size_t kMaxTitleChars = 200;

// The state of the page view (none: the given URL, the rest empty).
BrowserState read_state(const BrowserHost* page, const std::string& url);
// Main thread: reads the page and emits "browser://state" to `main`, then
// to the controls, when it differs from the stored one.
void refresh_state(catalogue::CommandContext& app, BrowserHost& host);
// Any thread: the same, handed to the main thread.
void post_refresh(catalogue::CommandContext& app, BrowserHost& host);
// Whether the pointer, seen at `now` after `previous`, moved over the page
// by more than half a point on either axis while the window had the focus.
// The first sample never counts.
bool pointer_activity(const std::optional<Point>& previous, const Point& now, const Bounds& page, bool focused);
// Ticks every 100 ms while the browser is shown with generation g: the
// state refreshed every 500 ms, the pointer's movements over the page
// reported to the controls strip as "browser://activity" and revealing it,
// the strip concealed after the idle time, and the page's full screen
// followed.
void start_poller(catalogue::CommandContext& app, BrowserHost& host, std::uint64_t g);

}  // namespace velmar::browser
