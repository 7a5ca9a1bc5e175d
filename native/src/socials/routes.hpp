#pragma once
// What the page may ask of the posting service: four methods, ten route
// patterns below the API's base path, one query rule, request ids in the
// canonical UUID form, and the time each call is allowed.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::socials {

enum class HttpMethod { GET, POST, PUT, DELETE };

// ASCII letters are taken in either case; anything but the four fails.
Result<HttpMethod, NativeError> parse_method(std::string_view text);
const char* method_name(HttpMethod method);

// At most 512 bytes of ASCII letters, digits and -_.~=&%:+,
bool query_is_safe(std::string_view query);

// The path segments of a route both services' proxies accept the form of:
// 1 to 512 bytes starting with one "/", no NUL and no "://" anywhere, a
// query (after the first "?") that passes the query rule, and, trailing
// slashes aside, no empty, dot or percent-holding segment. None otherwise.
std::optional<std::vector<std::string_view>> route_segments(std::string_view route);

// The full address (`base` followed by the route as given, trailing slashes
// and query kept) when the route matches a row of the allow-list for
// `method`; otherwise the "not allowed" error naming the route as given.
Result<std::string, NativeError> resolve_route(std::string_view base, std::string_view route, HttpMethod method);

// 36 characters, "-" at 8, 13, 18 and 23 and a hexadecimal digit (either
// case) everywhere else.
bool is_canonical_request_id(std::string_view id);

// 180 s for a call that publishes (publishNow true on POST /posts or on PUT
// of one post), 60 s for every other.
std::chrono::seconds api_request_timeout(HttpMethod method, std::string_view route, const nlohmann::json* body);

}  // namespace velmar::socials
