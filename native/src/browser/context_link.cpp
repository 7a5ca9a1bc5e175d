/*
 * Turns the script's recorded result into a link whose address has passed `approved_browser_url`
 * and whose text is tidied and cut. A failure to read the record or approve the address gives
 * none, while a missing or non-string text only leaves the text empty.
 */
#include "browser/context_link.hpp"

#include "browser/cut_text.hpp"
#include "browser/web_address.hpp"
#include "support/json_bounded.hpp"
#include "support/white_space.hpp"

namespace velmar::browser {

namespace {
// Far past any address the gate accepts, with room for its text.
constexpr std::size_t kMaxResultBytes = 256 * 1024;

nlohmann::json link_record(const std::string& text) {
  // Oversized text gives the same discarded value as a failed parse, so callers test for one
  // outcome.
  if (text.size() > kMaxResultBytes) return nlohmann::json(nlohmann::json::value_t::discarded);
  return parse_bounded(text);
}
}  // namespace

std::optional<ContextLink> context_link(const std::string& result) {
  nlohmann::json value = link_record(result);
  if (value.is_discarded()) return std::nullopt;
  // Only one layer of quoting is undone. A string within a string, or inner text that does not
  // parse, is no object and fails the next check.
  if (value.is_string()) value = link_record(value.get<std::string>());
  if (!value.is_object()) return std::nullopt;
  auto href = value.find("href");
  if (href == value.end() || !href->is_string()) return std::nullopt;
  auto url = approved_browser_url(href->get<std::string>());
  if (!url) return std::nullopt;
  std::string text;
  if (auto t = value.find("text"); t != value.end() && t->is_string()) {
    const std::string given = t->get<std::string>();
    // Joining the pieces with single spaces turns "  Read \n more " into "Read more".
    for (std::string_view piece : split_white_space(given)) {
      if (!text.empty()) text += ' ';
      text += piece;
    }
  }
  return ContextLink{std::move(*url), cut_chars(text, kMaxLinkTextChars)};
}

}  // namespace velmar::browser
