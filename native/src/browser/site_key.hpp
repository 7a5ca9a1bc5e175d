#pragma once
// The key by which the browser remembers things per site: the host of an
// approved address in lower case, without one leading "www.", so http and
// https, letter case and the www. form of a host share one key.
#include <optional>
#include <string>
#include <string_view>

namespace velmar::browser {

// None for an address the browser would not approve.
std::optional<std::string> site_key(std::string_view url);

}  // namespace velmar::browser
