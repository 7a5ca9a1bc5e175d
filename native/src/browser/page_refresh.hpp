#pragma once
// The page state: read from the page view, stored, and sent only when it
// changed; and the poller that keeps it fresh while the browser is shown.
#include <cstdint>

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
// Ticks every 100 ms while the browser is shown with generation g.
void start_poller(catalogue::CommandContext& app, BrowserHost& host, std::uint64_t g);

}  // namespace velmar::browser
