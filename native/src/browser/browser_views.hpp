#pragma once
// The browser's views as a whole: making them on first use, placing them,
// loading in the page and acting on it. Main thread unless said otherwise.
#include <optional>
#include <string>

#include "browser/bounds.hpp"
#include "browser/browser_host.hpp"
#include "browser/controls_strip.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::browser {

inline constexpr std::string_view kBrowserNotOpen = "The browser is not open";

// Creates whichever view is missing; the URL counts only for a new page view.
Result<Ok, std::string> ensure_webviews(catalogue::CommandContext& app, BrowserHost& host, const Bounds& b,
                                        const std::optional<std::string>& url);
// Moves both views, unless an element of the page is in full screen.
void place(BrowserHost& host, const Bounds& b);
// Loads an address in the page view after the calling hook has returned.
void load_in_page(catalogue::CommandContext& app, BrowserHost& host, const std::string& url);
// Runs an action on the page view; "The browser is not open" without one.
Result<Ok, std::string> run_on_page(BrowserHost& host, PageAction action);

// The hooks of a new page view, bound to the application.
PageHooks page_hooks(catalogue::CommandContext& app, BrowserHost& host);

}  // namespace velmar::browser
