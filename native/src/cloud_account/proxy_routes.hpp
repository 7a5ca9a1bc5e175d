#pragma once
// The fixed route tables of the cloud API and their resolver: a route is
// found by name and method, its placeholders filled from parameters checked
// by kind, and nothing else reaches the URL. The interface's own requests
// are validated here before anything is sent.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/request_rules.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud {

struct CloudRoute {
  std::string_view name;
  std::vector<std::string_view> segments;
  CloudMethod method;
  RouteAuth auth;
  bool single_attempt;
};

struct ResolvedRoute {
  std::string url;
  bool single_attempt = false;
  RouteAuth auth = RouteAuth::None;
};

using RouteParams = std::map<std::string, std::string>;

// The interface's five routes, in their fixed order.
std::span<const CloudRoute> interface_routes();

// Largest request body sent, serialised.
inline constexpr std::size_t kMaxRequestBody = 8 * 1024 * 1024;

bool is_uuid_v4(std::string_view text);
// 32 characters of the upper-case Crockford alphabet (no I, L, O, U).
bool is_crockford_share_token(std::string_view text);

Result<ResolvedRoute, NativeError> resolve_route_from(std::span<const CloudRoute> table, std::string_view base,
                                                      std::string_view name, CloudMethod method,
                                                      const RouteParams& params);

// The interface's request checked against its table: method, route,
// parameters, and body (by route for the chat routes, else its size).
Result<PreparedRequest, NativeError> prepare_renderer_request(std::string_view base, std::string_view route,
                                                              std::string_view method, const RouteParams& params,
                                                              const std::optional<nlohmann::json>& body);

}  // namespace velmar::cloud
