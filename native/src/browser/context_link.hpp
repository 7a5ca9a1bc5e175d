#pragma once
// The link under the page's last right click, read back from what the
// context-link script recorded in the page's world.
#include <optional>
#include <string>

namespace velmar::browser {

inline constexpr std::size_t kMaxLinkTextChars = 200;

struct ContextLink {
  std::string url;   // approved
  std::string text;  // white space collapsed, at most 200 characters
  bool operator==(const ContextLink&) const = default;
};

// From the JSON text of the evaluation's result (a record, or a JSON string
// holding one); none when it does not read or its address is refused.
std::optional<ContextLink> context_link(const std::string& result);

}  // namespace velmar::browser
