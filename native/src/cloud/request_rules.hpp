#pragma once
// The rules every request to the cloud API follows: how a validated request
// becomes an HTTP request (headers, credentials), the retry schedule, the
// "retry-after" reader, and the mapping of a finished response to a JSON
// value or a NativeError.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/wiped_text.hpp"
#include "support/http_client.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud {

enum class CloudMethod : std::uint8_t { GET = 0, POST = 1, PUT = 2, PATCH = 3, DELETE = 4 };

// Which credentials a route needs.
enum class RouteAuth : std::uint8_t { None = 0, BoundSession = 1, Bearer = 2 };

struct PreparedRequest {
  std::string url;
  std::optional<WipedText> body;  // JSON text to send
  bool single_attempt = false;
  RouteAuth auth = RouteAuth::None;
  CloudMethod method = CloudMethod::GET;
};

// The credentials of one attempt. Of the stored session credential only its
// binding secret text is sent, so that is all a bound attempt carries.
struct RequestAuth {
  enum class Kind { None, Bearer, Bound };
  Kind kind = Kind::None;
  std::string_view bearer;
  std::string_view binding_secret;

  static RequestAuth none() { return {}; }
  static RequestAuth with_bearer(std::string_view token) { return {Kind::Bearer, token, {}}; }
  static RequestAuth bound(std::string_view token, std::string_view binding) { return {Kind::Bound, token, binding}; }
};

struct RawResponse {
  std::optional<std::uint64_t> retry_after;
  WipedText body;
  std::uint16_t status = 0;
};

// The longest response body read; a longer one is refused, never held whole.
inline constexpr std::uint64_t kResponseLimit = 32ull * 1024 * 1024;
inline constexpr std::size_t kMaxBearerBytes = 16384;
inline constexpr unsigned kAttempts = 3;

const char* method_name(CloudMethod method);

// A ready HTTP request for one attempt, or the reason it cannot be sent.
Result<HttpRequest, NativeError> build_http_request(const PreparedRequest& request, const RequestAuth& auth);

// The wait before attempt n + 1, in milliseconds: 150 × 2^min(n, 8) plus a
// jitter of up to half of that, drawn from `seed` (wrapping 64-bit).
std::uint64_t backoff_delay(std::uint64_t seed, unsigned n);

// An unsigned count of seconds, optionally with one leading "+"; anything
// else (dates, spaces, signs, fractions, overflow) reads as absent.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);
// Whether `header` has the lower-case name `name`, compared without case.
bool header_named(const HttpHeader& header, std::string_view name);
// The first "retry-after" header of `headers`, read as above.
std::optional<std::uint64_t> retry_after_of(const HttpHeaders& headers);

// The user-facing text of a transport failure.
std::string describe_transport_error(const HttpError& error);

NativeError cloud_io_error(std::string message);
// A cloud_* error (or invalid_argument) with its message.
NativeError cloud_error(NativeError::Code code, std::string message);

// Empty: null; one JSON value: that value; anything else: the bytes as a
// string, invalid UTF-8 replaced. Never fails.
nlohmann::json response_body(std::string_view body);

// The fixed error for a failed response: (status, API error code) through
// the table, everything else "could not complete". Nothing of the body but
// the code reaches the error.
NativeError response_error(const RawResponse& response);

// The final rule for a finished response: 2xx gives its body as JSON; any
// other status (1xx and 3xx included) is an error, never a success.
Result<nlohmann::json, NativeError> response_result(const RawResponse& response);

}  // namespace velmar::cloud
