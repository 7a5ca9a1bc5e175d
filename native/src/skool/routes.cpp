#include "skool/routes.hpp"

#include <algorithm>
#include <array>

#include "socials/routes.hpp"

namespace velmar::skool {
namespace {

constexpr std::size_t kMaxIdBytes = 64;
constexpr std::string_view kId = "{id}";

struct RouteRow {
  std::array<std::string_view, 2> segments;
  std::size_t count;
  HttpMethod method;
};

constexpr std::array<RouteRow, 5> kRoutes = {{
    {{"self"}, 1, HttpMethod::GET},
    {{"groups", kId}, 2, HttpMethod::GET},
    {{"labels", kId}, 2, HttpMethod::GET},
    {{"files"}, 1, HttpMethod::POST},
    {{"posts"}, 1, HttpMethod::POST},
}};

std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool route_allowed(std::string_view route, HttpMethod method) {
  const auto segments = socials::route_segments(route);
  if (!segments) return false;
  return std::any_of(kRoutes.begin(), kRoutes.end(), [&](const RouteRow& row) {
    if (row.count != segments->size() || row.method != method) return false;
    for (std::size_t i = 0; i < row.count; ++i) {
      const bool matches = row.segments[i] == kId ? is_id_text((*segments)[i]) : row.segments[i] == (*segments)[i];
      if (!matches) return false;
    }
    return true;
  });
}

}  // namespace

bool is_id_text(std::string_view text) {
  return !text.empty() && text.size() <= kMaxIdBytes && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

Result<HttpMethod, NativeError> parse_method(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "GET") return HttpMethod::GET;
  if (upper == "POST") return HttpMethod::POST;
  return fail(NativeError::invalid("Unsupported Skool method: " + upper));
}

const char* method_name(HttpMethod method) { return method == HttpMethod::POST ? "POST" : "GET"; }

Result<std::string, NativeError> resolve_route(std::string_view base, std::string_view route, HttpMethod method) {
  if (!route_allowed(route, method))
    return fail(NativeError::invalid("Skool route is not allowed: " + std::string(route)));
  return std::string(base) + std::string(route);
}

std::chrono::seconds request_timeout(HttpMethod method, std::string_view route) {
  const bool new_post = method == HttpMethod::POST && without_trailing_slashes(route) == "/posts";
  return std::chrono::seconds(new_post ? 180 : 60);
}

}  // namespace velmar::skool
