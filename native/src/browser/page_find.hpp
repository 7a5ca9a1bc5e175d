#pragma once
// Find in page: one self-contained function evaluated in the page's script
// world with the query and an action, answering a small JSON text. The
// native side keeps no find state.
#include <cstdint>
#include <string>

#include "support/json.hpp"

namespace velmar::browser {

struct FindResult {
  std::uint32_t current = 0;  // 1-based; 0 without a current match
  std::uint32_t total = 0;
  bool capped = false;
  bool operator==(const FindResult&) const = default;
};

inline constexpr std::size_t kMaxFindQueryChars = 500;

// The evaluation text: the function, then its call with the query (cut to
// 500 characters), the action and whether the pill is at the top.
std::string find_script(const std::string& query, const std::string& action, bool pill_top);
// The page's answer; anything unreadable is 0, 0, false.
FindResult find_result(const std::string& text);
// For the site's own world: each world keeps its own copy of the document's
// highlight names, so a clear made in the page's world alone leaves the
// site still listing find's highlights. Only removals, never a find state.
std::string site_highlights_clear_script();
Json find_result_json(const FindResult& r);

}  // namespace velmar::browser
