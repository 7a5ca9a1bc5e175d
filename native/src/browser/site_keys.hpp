#pragma once
// The texts by which the browser remembers a site or a page. Scheme, a
// leading "www.", letter case, trailing slashes and fragments never split
// one site or page in two. Only approved web addresses have keys.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::browser {

// The host alone: https://WWW.A.B:8443/x gives "a.b".
std::optional<std::string> site_key(std::string_view url);
// Host, port, path without its trailing slashes, and a non-empty query.
std::optional<std::string> quick_link_key(std::string_view url);
// The quick-link key, then "site:" keys for the host and each parent
// domain of at least two labels, longest first; empty without a key.
std::vector<std::string> page_match_keys(std::string_view url);

}  // namespace velmar::browser
