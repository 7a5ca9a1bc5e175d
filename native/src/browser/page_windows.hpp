#pragma once
// Windows that pages open: a sized window to a web page (a sign-in or a
// payment) becomes a visible popup linked to its opener; an empty window
// (about:, blob:, data:) becomes a hidden capture window that only catches
// the address the page sends it to and loads that in the page view.
// Main thread unless said otherwise.
#include <chrono>
#include <optional>
#include <string>

#include "browser/browser_host.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::browser {

inline constexpr std::string_view kPopupLabelPrefix = "browser-popup-";
inline constexpr std::string_view kCaptureLabelPrefix = "browser-capture-";
inline constexpr std::string_view kUntitledPopup = "Sign in";
// The longest a capture window waits for its address.
inline constexpr std::chrono::seconds kCaptureLifetime{10};

// Labels numbered from 1 for each kind, never reused within a process; any thread.
std::string next_popup_label();
std::string next_capture_label();

// The host of the address, or "Sign in" when it has none.
std::string popup_title(const std::string& url);

// What becomes of a window the page opened, by the new-window rule: a popup
// or a capture window, or none (the address went to the page view, or the
// request is refused).
std::optional<OpenedWindow> window_opened(catalogue::CommandContext& app, BrowserHost& host,
                                          const NewWindowRequest& request);

// The hooks of each window kind.
PageHooks popup_hooks(catalogue::CommandContext& app, BrowserHost& host);
PageHooks capture_hooks(catalogue::CommandContext& app, BrowserHost& host, const std::string& label);

// Closes the window with that label after `delay`, if it is still there;
// returns at once; any thread.
void close_window_later(catalogue::CommandContext& app, BrowserHost& host, const std::string& label,
                        std::chrono::seconds delay);

}  // namespace velmar::browser
