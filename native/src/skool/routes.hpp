#pragma once
// What may be asked of the community service: two methods, five route
// patterns, the query rule the posting proxy uses too, and each call's time.
#include <chrono>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::skool {

enum class HttpMethod { GET, POST };

// ASCII letters in either case; anything but the two fails.
Result<HttpMethod, NativeError> parse_method(std::string_view text);
const char* method_name(HttpMethod method);

// `base` followed by the route exactly as given when it matches a row of
// the allow-list for `method`; otherwise "Skool route is not allowed: ".
Result<std::string, NativeError> resolve_route(std::string_view base, std::string_view route, HttpMethod method);

// 180 s for a new post (POST /posts, trailing slashes aside, no query), 60 s otherwise.
std::chrono::seconds request_timeout(HttpMethod method, std::string_view route);

// 1 to 64 ASCII letters, digits, "-" or "_": an id segment, and a slug.
bool is_id_text(std::string_view text);

}  // namespace velmar::skool
