#pragma once
// Asynchronous HTTPS requests over the process's TLS configuration.
//
// Redirects are never followed: a 3xx answer reaches the caller as it came,
// so no request is ever re-sent to a host the caller did not name. Each
// request uses a fresh connection with SNI and host-name verification; it
// resumes the TLS session of an earlier connection to the same host and
// port made with the same TLS context, when the server agrees.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace boost::asio::ssl {
class context;
}

namespace velmar {

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// A request body produced in chunks, for one too large to hold in memory:
// exactly `length` bytes, read in turn on the connection's strand. A read
// that fails (its text) aborts the exchange with an io error; one that ends
// early does too.
class HttpBodySource {
 public:
  virtual ~HttpBodySource() = default;
  virtual std::uint64_t length() const = 0;
  // Fills the front of `into`; 0 means the source has ended.
  virtual Result<std::size_t, std::string> read(std::span<char> into) = 0;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // absolute https address
  HttpHeaders headers;
  std::string body;
  // Longest response body accepted; a longer one fails with body_too_large.
  std::uint64_t response_body_limit = 16 * 1024 * 1024;
  // This exchange's overall limit in place of the client's, when set.
  std::optional<std::chrono::milliseconds> overall_timeout;
  // Sent instead of `body` when set.
  std::shared_ptr<HttpBodySource> body_source;
};

struct HttpResponse {
  unsigned status = 0;
  HttpHeaders headers;
  std::string body;

  // The first value of the header `name` (compared without case), or null.
  const std::string* header(std::string_view name) const;
};

enum class HttpErrorKind {
  invalid_request,  // refused before any connection: address, method, headers
  resolve,          // the host name did not resolve
  connect,          // TCP connection refused or failed
  tls,              // TLS handshake failed, including certificate and host-name checks
  connect_timeout,  // resolving, connecting and the handshake took longer than allowed
  timeout,          // the exchange ran past the overall timeout
  stalled,          // no byte moved in either direction for the stall timeout
  body_too_large,   // the response body exceeded the request's limit
  protocol,         // the server's answer is not valid HTTP/1.1
  io,               // the connection failed during the exchange
  cancelled,        // the awaiting task was cancelled
};

struct HttpError {
  HttpErrorKind kind;
  std::string message;
  // The status and headers (no body) when the failure came after the
  // response's headers, so a caller can still tell what was being answered.
  std::optional<HttpResponse> head = std::nullopt;
};

using Millis = std::chrono::milliseconds;

struct HttpClientSettings {
  std::string user_agent;  // sent on every request when not empty
  // Bounds resolving the host, connecting and the TLS handshake.
  std::optional<Millis> connect_timeout = Millis(30'000);
  // Bounds one whole exchange, from its start (connecting included) to the
  // end of the response body.
  std::optional<Millis> overall_timeout;
  // Aborts an exchange when no byte is sent or received for this long, so a
  // transfer without an overall limit still cannot hang forever.
  std::optional<Millis> stall_timeout = Millis(60'000);
};

class HttpClient {
 public:
  // Runs on the awaiting coroutine's executor. Never throws; every failure
  // is an HttpError. Safe to call from many tasks at once.
  boost::asio::awaitable<Result<HttpResponse, HttpError>> request(HttpRequest request) const;

  const HttpClientSettings& settings() const;

 private:
  friend class HttpClientBuilder;
  struct Shared;
  explicit HttpClient(std::shared_ptr<const Shared> shared);
  std::shared_ptr<const Shared> shared_;
};

class HttpClientBuilder {
 public:
  explicit HttpClientBuilder(boost::asio::ssl::context& tls);

  HttpClientBuilder& user_agent(std::string value);
  HttpClientBuilder& connect_timeout(std::optional<Millis> value);
  HttpClientBuilder& overall_timeout(std::optional<Millis> value);
  HttpClientBuilder& stall_timeout(std::optional<Millis> value);

  // Fails with invalid_request when a setting cannot be sent on the wire.
  Result<HttpClient, HttpError> build() const;

 private:
  boost::asio::ssl::context* tls_;
  HttpClientSettings settings_;
};

namespace tls {
// A builder preset with the process's TLS configuration (tls::client_config)
// and the client defaults above.
HttpClientBuilder http_client_builder();
}  // namespace tls

}  // namespace velmar
