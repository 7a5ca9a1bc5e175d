#pragma once
// A loopback HTTPS server run as a child process (tls_test_server.py), and
// helpers to drive the HTTP client against it from a plain test body.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "support/child_server.hpp"
#include "support/file_bytes.hpp"
#include "support/http_client.hpp"

namespace velmar::test {

class TlsTestServer {
 public:
  TlsTestServer();  // fails the current test (ADD_FAILURE) when it cannot start
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  bool running() const { return server_ && server_->started(); }
  std::filesystem::path dir() const { return dir_; }
  std::string trusted_ca_pem() const;   // issuer of the main and misnamed certificates
  std::string outsider_ca_pem() const;  // issuer the client is never told about

  std::uint16_t main_port = 0;
  std::uint16_t outsider_port = 0;
  std::uint16_t misnamed_port = 0;
  std::uint16_t silent_port = 0;  // accepts TCP, never speaks TLS
  std::uint16_t tls12_port = 0;   // as main, TLS 1.2 only
  std::uint16_t tls11_port = 0;   // as main, TLS 1.1 only

 private:
  std::filesystem::path dir_;
  std::optional<ChildServer> server_;
};

using RequestOutcome = std::optional<Result<HttpResponse, HttpError>>;

// Starts one request on `executor`; the future holds its result.
std::future<RequestOutcome> start_request(boost::asio::any_io_executor executor, const HttpClient& client,
                                          HttpRequest request);

// Runs one request to completion on a private io_context. A request still
// running after `limit` fails the test instead of hanging it.
Result<HttpResponse, HttpError> fetch(const HttpClient& client, HttpRequest request,
                                      std::chrono::seconds limit = std::chrono::seconds(60));

// The header's first value, or "<absent>".
std::string header_of(const HttpResponse& response, std::string_view name);

}  // namespace velmar::test
