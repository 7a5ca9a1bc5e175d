#pragma once
// The one way to the posting service: a checked route, the stored key as
// a bearer token, the call's own time limit, a bounded reply, and the
// reply's status, body and rate-limit headers handed back as data (an HTTP
// error status is an answer, not a failure; a 429 is never retried here).
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "socials/routes.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::socials {

inline constexpr std::size_t kMaxRequestBody = 1'048'576;
inline constexpr std::uint64_t kMaxResponseBody = 8'388'608;

struct RateLimit {
  std::optional<std::uint64_t> remaining;
  std::optional<std::string> reset_at;
  std::optional<std::uint64_t> retry_after;
};

// The value of header `name` (any case) when it is all TAB and printable ASCII.
std::optional<std::string> header_text(const HttpHeaders& headers, std::string_view name);
RateLimit rate_limit_of(const HttpHeaders& headers);

// Puts `body` on `request` as compact JSON with its content type; refused
// when it cannot be written or holds more than `max_bytes` (the limit
// named `too_large`).
Result<Ok, NativeError> attach_json_body(HttpRequest& request, const nlohmann::json& body, std::size_t max_bytes,
                                         const std::string& too_large);

// A reply's bytes as JSON: the parsed value, or (not JSON, or empty) its
// text with every invalid UTF-8 sequence replaced, as a JSON string.
Json reply_body(std::string_view bytes);

// The message shown for a transport failure of a call to `service`.
std::string describe_service_http_error(const HttpError& error, const std::string& service);
// The message shown for a transport failure of a posting call.
std::string describe_http_error(const HttpError& error);

// How a call gets the key (on the blocking pool) and sends.
struct ApiCallParts {
  std::string base_url;  // "https://" + host + "/api/v1"
  // The process's client, built on the first call that reaches it; null
  // when it could not be built.
  std::function<const HttpClient*()> client;
  std::function<boost::asio::awaitable<Result<std::string, NativeError>>()> require_key;
};

// {status, body, rateLimit}, or the first failing step's error; nothing is
// sent before the route, the request id, the key and the client are in hand.
boost::asio::awaitable<Result<Json, NativeError>> api_call(const ApiCallParts& parts, HttpMethod method,
                                                           std::string route, std::optional<nlohmann::json> body,
                                                           std::optional<std::string> request_id);

}  // namespace velmar::socials
