#pragma once
// What the page's own scripts report. They run in a script world of their
// own, the only world where the message handler exists, so a site's
// scripts can neither post to it nor learn of it; the native side still
// forwards a shortcut only when the current keymap names its action.
#include <string>
#include <string_view>

namespace velmar::browser {

inline constexpr std::string_view kPageWorld = "velmar-page";
inline constexpr std::string_view kPageMessageHandler = "velmarPage";

enum class PageSignal { None, Escape, Shortcut };

struct PageMessage {
  PageSignal signal = PageSignal::None;
  std::string action;  // for a shortcut
};

// Reads one message: `{"kind":"escape"}` or `{"kind":"key","action":…}`.
// Anything else, anything over 1 KiB and an action outside the keymap's
// forwarded entries are nothing.
PageMessage classify_page_message(std::string_view text);

}  // namespace velmar::browser
