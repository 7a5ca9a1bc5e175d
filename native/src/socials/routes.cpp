/*
 * Decides which requests may go out and how long they may take. resolve_route asks route_allowed,
 * which has route_segments cut the route into checked pieces and compares them, with the method,
 * against a fixed table; only a match is joined to the base address. Method parsing, the request
 * id test and the timeout choice are separate helpers that don't consult the table. There is no
 * mutable state, only constants.
 */
#include "socials/routes.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace velmar::socials {
namespace {

constexpr std::size_t kMaxRouteBytes = 512;
constexpr std::size_t kMaxQueryBytes = 512;

// A pattern segment: a literal, or one of the two placeholders.
constexpr std::string_view kId = "{id}";
constexpr std::string_view kPlatform = "{platform}";

// Only the first `count` segments are compared; the rest stay empty. `methods` is indexed by the
// numeric value of HttpMethod, so the enum and these flags must keep the same order.
struct RouteRow {
  std::array<std::string_view, 3> segments;
  std::size_t count;
  std::array<bool, 4> methods;  // GET, POST, PUT, DELETE
};

constexpr bool Y = true, N = false;
// A row matches as a whole: the "retry" row has count 3 and a Y in second place only, so it admits
// POST /posts/{id}/retry and no other method. A new row needs a matching count and a larger array
// size.
constexpr std::array<RouteRow, 10> kRoutes = {{
    {{"posts"}, 1, {Y, Y, N, N}},
    {{"posts", kId}, 2, {Y, N, Y, Y}},
    {{"posts", kId, "retry"}, 3, {N, Y, N, N}},
    {{"posts", kId, "unpublish"}, 3, {N, Y, N, N}},
    {{"accounts"}, 1, {Y, N, N, N}},
    {{"profiles"}, 1, {Y, N, N, N}},
    {{"analytics"}, 1, {Y, N, N, N}},
    {{"media", "presign"}, 2, {N, Y, N, N}},
    {{"tools", "validate", "post"}, 3, {N, Y, N, N}},
    {{"connect", kPlatform}, 2, {Y, N, N, N}},
}};

constexpr std::array<std::string_view, 15> kPlatforms = {
    "tiktok",   "reddit",   "twitter",  "youtube",  "bluesky",   "threads",   "discord",       "facebook",
    "linkedin", "telegram", "snapchat", "whatsapp", "instagram", "pinterest", "googlebusiness"};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Ids are exactly 24 hexadecimal digits in either case. Platforms and literals match
// case-sensitively, so "TikTok" fails.
bool segment_matches(std::string_view pattern, std::string_view segment) {
  if (pattern == kId) return segment.size() == 24 && std::all_of(segment.begin(), segment.end(), is_hex);
  if (pattern == kPlatform) return std::find(kPlatforms.begin(), kPlatforms.end(), segment) != kPlatforms.end();
  return pattern == segment;
}

// "/posts//" becomes "/posts", and "/" becomes empty, which route_segments refuses.
std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool route_allowed(std::string_view route, HttpMethod method) {
  const auto segments = route_segments(route);
  if (!segments) return false;
  return std::any_of(kRoutes.begin(), kRoutes.end(), [&](const RouteRow& row) {
    if (row.count != segments->size() || !row.methods[static_cast<std::size_t>(method)]) return false;
    for (std::size_t i = 0; i < row.count; ++i)
      if (!segment_matches(row.segments[i], (*segments)[i])) return false;
    return true;
  });
}

}  // namespace

Result<HttpMethod, NativeError> parse_method(std::string_view text) {
  std::string upper(text);
  // Only ASCII letters are raised, independent of the locale. The raised text is also what the
  // error shows.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "GET") return HttpMethod::GET;
  if (upper == "POST") return HttpMethod::POST;
  if (upper == "PUT") return HttpMethod::PUT;
  if (upper == "DELETE") return HttpMethod::DELETE;
  return fail(NativeError::invalid("Unsupported Socials method: " + upper));
}

const char* method_name(HttpMethod method) {
  switch (method) {
    case HttpMethod::GET: return "GET";
    case HttpMethod::POST: return "POST";
    case HttpMethod::PUT: return "PUT";
    case HttpMethod::DELETE: return "DELETE";
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "GET";
}

// An empty query passes. "/" and "?" are not in the set, so a second question mark refuses the
// route.
bool query_is_safe(std::string_view query) {
  constexpr std::string_view extra = "-_.~=&%:+,";
  return query.size() <= kMaxQueryBytes && std::all_of(query.begin(), query.end(), [&](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  extra.find(c) != std::string_view::npos;
         });
}

// The returned views point into `route`, so they are valid only as long as the caller's text is.
std::optional<std::vector<std::string_view>> route_segments(std::string_view route) {
  // The empty test must come first, since front() on an empty view is undefined.
  if (route.empty() || route.size() > kMaxRouteBytes || route.front() != '/' || route.starts_with("//") ||
      route.find('\0') != std::string_view::npos || route.find("://") != std::string_view::npos)
    return std::nullopt;
  const std::size_t mark = route.find('?');
  if (mark != std::string_view::npos && !query_is_safe(route.substr(mark + 1))) return std::nullopt;
  std::string_view rest = without_trailing_slashes(route.substr(0, mark));
  if (rest.empty()) return std::nullopt;
  rest.remove_prefix(1);  // the leading "/"
  std::vector<std::string_view> out;
  // "/posts/ab/retry" yields "posts", "ab" and "retry". Only trailing slashes were removed, so
  // "/posts//retry" reaches an empty segment here and is refused.
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Refusing "%" keeps an encoded dot or slash, such as "%2e%2e" or "%2F", from passing as an
    // ordinary segment and changing the path once decoded.
    if (segment.empty() || segment == "." || segment == ".." || segment.find('%') != std::string_view::npos)
      return std::nullopt;
    out.push_back(segment);
    if (slash == std::string_view::npos) return out;
    rest.remove_prefix(slash + 1);
  }
}

Result<std::string, NativeError> resolve_route(std::string_view base, std::string_view route, HttpMethod method) {
  if (!route_allowed(route, method))
    return fail(NativeError::invalid("Socials route is not allowed: " + std::string(route)));
  // The route brings its own leading "/", so a base ending in one would give a double slash.
  return std::string(base) + std::string(route);
}

bool is_canonical_request_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? id[i] != '-' : !is_hex(id[i])) return false;
  }
  return true;
}

std::chrono::seconds api_request_timeout(HttpMethod method, std::string_view route, const nlohmann::json* body) {
  const std::string_view path = without_trailing_slashes(route.substr(0, route.find('?')));
  // `body` may be null. The type tests come before get<bool>, which would throw on another type;
  // the string "true" therefore doesn't count as publishing.
  const bool publish_now = body && body->is_object() && body->contains("publishNow") &&
                           body->at("publishNow").is_boolean() && body->at("publishNow").get<bool>();
  constexpr std::string_view posts = "/posts/";
  // "/posts/abc" is one post and "/posts/abc/retry" is not. The id's form isn't tested here.
  const bool one_post = path.starts_with(posts) && path.size() > posts.size() &&
                        path.find('/', posts.size()) == std::string_view::npos;
  const bool publishing = publish_now && ((method == HttpMethod::POST && path == "/posts") ||
                                          (method == HttpMethod::PUT && one_post));
  return std::chrono::seconds(publishing ? 180 : 60);
}

}  // namespace velmar::socials
