#pragma once
// Per-site muting and the page view's appearance.
#include <optional>
#include <string>
#include <string_view>

#include "browser/browser_host.hpp"
#include "catalogue/handler_table.hpp"

namespace velmar::browser {

inline constexpr std::string_view kCannotMute = "This page can't be muted";
inline constexpr std::string_view kUnknownColorMode = "Unknown color mode";

// Whether the address's site is one the user muted.
bool site_muted(std::string_view url);
// "system", "dark" or "light", exactly; none for anything else.
std::optional<Appearance> appearance_mode(std::string_view mode);
// Main thread: mutes or unmutes the page view when its site's entry says
// otherwise than what was last applied.
void apply_sound_state(BrowserHost& host, const std::string& url);
// Main thread: a new page view starts with sound, which the next refresh
// takes away if its site is muted, and takes the stored appearance.
void on_page_view_made(BrowserHost& host);

void register_site_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::browser
