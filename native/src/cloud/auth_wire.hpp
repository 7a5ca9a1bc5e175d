#pragma once
// The thin transport of the account protocol: a request built by its client
// is sent once (no retries, no error table), and the reply is read by a
// strict, bounded JSON reader that answers one of three coarse failures.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/wiped_text.hpp"
#include "support/http_client.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud::auth_wire {

enum class ReadFailure {
  Transport,    // the body could not be read to its end
  ClientError,  // status 400 to 499
  Refused,      // any other reason the reply is not accepted
};

// A finished exchange. The body was read within the request's
// response_body_limit; a failure while reading it is kept for read_json to
// judge after the status and type, in that order.
struct WireResponse {
  unsigned status = 0;
  HttpHeaders headers;
  WipedText body;
  std::optional<HttpErrorKind> body_failure;
};

// A transport failure before any answer; it carries no detail.
struct TransportFailure {};

class NativeHttp {
 public:
  explicit NativeHttp(const HttpClient* http) : http_(http) {}

  // Sends once. Set the request's response_body_limit to the limit the reply
  // will be read with, so nothing past it is ever buffered.
  boost::asio::awaitable<Result<WireResponse, TransportFailure>> try_execute(HttpRequest request) const;
  // As try_execute; a transport failure becomes "Account verification is
  // unavailable. Try again later." Every status comes back as a response.
  boost::asio::awaitable<Result<WireResponse, NativeError>> execute(HttpRequest request) const;

 private:
  const HttpClient* http_;
};

// `route` (a relative path without dot segments) resolved against the
// absolute https `base` by reference resolution: it replaces everything of
// the base's path after its last "/" and drops its query and fragment.
// Nothing for a base that is not an absolute https address.
std::optional<std::string> resolve_route(std::string_view base, std::string_view route);

// Status 200, content type application/json (parameters ignored), a
// non-empty body within `limit` bytes; the response is consumed either way.
Result<WipedText, ReadFailure> read_json(WireResponse response, std::uint64_t limit);

}  // namespace velmar::cloud::auth_wire
