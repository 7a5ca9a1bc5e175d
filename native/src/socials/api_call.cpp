#include "socials/api_call.hpp"

#include <algorithm>
#include <charconv>

#include "support/coroutine_frames.hpp"
#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::socials {
namespace {

constexpr const char* kOperation = "Zernio request";

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// An optional "+", then digits only, without overflow.
std::optional<std::uint64_t> decimal(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Json json_or_null(const std::optional<std::uint64_t>& value) { return value ? Json(*value) : Json(nullptr); }

NativeError transport_failure(const HttpError& error) {
  return NativeError::io_message(kOperation, std::nullopt, describe_http_error(error));
}

NativeError response_too_large() { return NativeError::limit_reached("Zernio response is too large to read"); }

Json response_json(const HttpResponse& response) {
  const RateLimit limits = rate_limit_of(response.headers);
  Json body = reply_body(response.body);
  Json rate = Json::object();
  rate["remaining"] = json_or_null(limits.remaining);
  rate["resetAt"] = limits.reset_at ? Json(*limits.reset_at) : Json(nullptr);
  rate["retryAfter"] = json_or_null(limits.retry_after);
  Json out = Json::object();
  out["status"] = response.status;
  out["body"] = std::move(body);
  out["rateLimit"] = std::move(rate);
  return out;
}

}  // namespace

std::optional<std::string> header_text(const HttpHeaders& headers, std::string_view name) {
  const auto it = std::find_if(headers.begin(), headers.end(), [&](const HttpHeader& h) { return iequals(h.name, name); });
  if (it == headers.end()) return std::nullopt;
  const bool printable = std::all_of(it->value.begin(), it->value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7e);
  });
  return printable ? std::optional<std::string>(it->value) : std::nullopt;
}

RateLimit rate_limit_of(const HttpHeaders& headers) {
  return {decimal(header_text(headers, "x-ratelimit-remaining")), header_text(headers, "x-ratelimit-reset"),
          decimal(header_text(headers, "retry-after"))};
}

Result<Ok, NativeError> attach_json_body(HttpRequest& request, const nlohmann::json& body, std::size_t max_bytes,
                                         const std::string& too_large) {
  // The page's JSON is the sorted DOM: its compact text has its members in
  // ascending byte order of their keys.
  try {
    request.body = body.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(NativeError::invalid(std::string("Unserialisable request: ") + e.what()));
  }
  if (request.body.size() > max_bytes) return fail(NativeError::limit_reached(too_large));
  request.headers.push_back({"content-type", "application/json"});
  return Ok{};
}

Json reply_body(std::string_view bytes) {
  const std::string text = lossy_utf8(bytes);
  Json body = parse_bounded<Json>(text);
  if (body.is_discarded()) body = Json(text);
  return body;
}

std::string describe_service_http_error(const HttpError& error, const std::string& service) {
  switch (error.kind) {
    case HttpErrorKind::timeout:
    case HttpErrorKind::connect_timeout:
    case HttpErrorKind::stalled: return service + " did not respond before the request timed out.";
    case HttpErrorKind::resolve:
    case HttpErrorKind::connect:
    case HttpErrorKind::tls: return "Velmar could not connect to " + service + ".";
    case HttpErrorKind::io:
      // Failing before any answer came, the request did not get through.
      if (!error.head) return "Velmar could not send the request to " + service + ".";
      return error.message;
    default: return error.message;
  }
}

std::string describe_http_error(const HttpError& error) { return describe_service_http_error(error, "Zernio"); }

boost::asio::awaitable<Result<Json, NativeError>> api_call(const ApiCallParts& parts, HttpMethod method,
                                                           std::string route, std::optional<nlohmann::json> body,
                                                           std::optional<std::string> request_id) {
  auto url = resolve_route(parts.base_url, route, method);
  if (!url) co_return fail(std::move(url).error());
  if (request_id && !is_canonical_request_id(*request_id))
    co_return fail(NativeError::invalid("Socials request ID must be a canonical UUID"));
  auto key = co_await parts.require_key();
  if (!key) co_return fail(std::move(key).error());
  const auto timeout = api_request_timeout(method, route, body ? &*body : nullptr);
  const HttpClient* http = parts.client ? parts.client() : nullptr;
  if (!http) co_return fail(NativeError::invalid("Could not start the Socials HTTP client"));

  HttpRequest request;
  request.method = method_name(method);
  request.url = std::move(url).value();
  request.overall_timeout = std::chrono::duration_cast<Millis>(timeout);
  request.response_body_limit = kMaxResponseBody;
  request.headers.push_back({"authorization", "Bearer " + *key});
  request.headers.push_back({"accept", "application/json"});
  if (request_id) request.headers.push_back({"x-request-id", *request_id});
  if (body) {
    auto attached = attach_json_body(request, *body, kMaxRequestBody, "Socials request body is too large");
    if (!attached) co_return fail(std::move(attached).error());
  }

  auto sent = co_await http->request(std::move(request));
  if (!sent) {
    if (sent.error().kind == HttpErrorKind::body_too_large) co_return fail(response_too_large());
    co_return fail(transport_failure(sent.error()));
  }
  co_return response_json(*sent);
}

}  // namespace velmar::socials
