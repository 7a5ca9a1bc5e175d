#pragma once
// One HTTPS request and response on a fresh connection, resuming an earlier
// TLS session where one is kept (internal to the HTTP client; callers use
// HttpClient).
#include <boost/asio/awaitable.hpp>

#include "support/http_client.hpp"
#include "support/http_url.hpp"

namespace velmar {

// A request already checked and completed by the client: the headers are
// exactly those to send, Host and Content-Length included.
struct PreparedRequest {
  HttpsUrl url;
  std::string method;
  HttpHeaders headers;
  std::string body;
  std::uint64_t response_body_limit = 0;
  std::shared_ptr<HttpBodySource> body_source;
};

// Must run on a strand: the connection's timers and I/O share it.
boost::asio::awaitable<Result<HttpResponse, HttpError>> http_exchange(
    boost::asio::ssl::context& tls, HttpClientSettings settings, PreparedRequest request);

}  // namespace velmar
