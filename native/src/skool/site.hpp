#pragma once
// The community service's web site: the cookie domain its sign-in sets
// cookies for (its hosts are that domain and every name below it), and
// the origin shown in examples.
#include <optional>
#include <string_view>

namespace velmar::skool {

inline constexpr std::string_view kCookieDomain = "skool.com";
inline constexpr std::string_view kSiteOrigin = "https://www.skool.com";

// Whether `domain` (leading dots ignored, ASCII case ignored) is the
// cookie domain or a name below it; an absent or empty domain is not.
bool is_skool_cookie_domain(std::optional<std::string_view> domain);

}  // namespace velmar::skool
