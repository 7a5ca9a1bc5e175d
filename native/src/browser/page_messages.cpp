/*
 * Sorts one message text from the page into escape, shortcut or nothing, asking the current keymap
 * before it lets a shortcut through.
 */
#include "browser/page_messages.hpp"

#include "browser/page_keymap.hpp"
#include "support/json_bounded.hpp"

namespace velmar::browser {

namespace {
constexpr std::size_t kMaxMessageBytes = 1024;
}

PageMessage classify_page_message(std::string_view text) {
  // Checked before parsing, so an oversized text costs no parse.
  if (text.size() > kMaxMessageBytes) return {};
  const auto value = parse_bounded(text);
  // No known message has more than two members, so one extra member voids the whole message.
  if (!value.is_object() || value.size() > 2) return {};
  const auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return {};
  // Escape must stand alone: with an `action` beside it the message falls through to the key check
  // and yields nothing.
  if (*kind == "escape" && value.size() == 1) return {PageSignal::Escape, {}};
  const auto action = value.find("action");
  if (*kind != "key" || action == value.end() || !action->is_string()) return {};
  std::string name = action->get<std::string>();
  if (!forwarded_action(name)) return {};
  return {PageSignal::Shortcut, std::move(name)};
}

}  // namespace velmar::browser
