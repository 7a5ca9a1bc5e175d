/*
 * Runs a Python TLS server as a child process for the length of a test and drives the HTTP client
 * against it. Construction makes a temporary folder, starts the script with that folder as its
 * argument and reads the ports from its first output line. A request is spawned as a coroutine,
 * and its future becomes ready only while something runs the executor, which fetch does on a
 * private io_context.
 */
#include "support/tls_test_server.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <sstream>

#include "test_paths.hpp"

namespace velmar::test {

TlsTestServer::TlsTestServer() {
  char pattern[] = "/tmp/velmar-tls-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
    return;
  }
  dir_ = pattern;
  const std::string script = std::string(source_dir()) + "/tests/support/tls_test_server.py";
  server_.emplace(std::vector<std::string>{"/usr/bin/python3", script, dir_.string()});
  if (!server_->started()) {
    ADD_FAILURE() << "cannot start " << script;
    return;
  }
  // The order here must match the order the script prints; a line cut short leaves the later ports
  // at 0.
  std::istringstream ports(server_->first_line());
  if (!(ports >> main_port >> outsider_port >> misnamed_port >> silent_port >> tls12_port >> tls11_port)) {
    ADD_FAILURE() << "the test server did not report its ports";
  }
}

TlsTestServer::~TlsTestServer() {
  // The child server goes before its folder, so the folder is not removed while that object still
  // exists.
  server_.reset();
  if (!dir_.empty()) {
    std::error_code ignored;  // a leftover temporary folder fails nothing
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string TlsTestServer::trusted_ca_pem() const { return read_file(dir_ / "trusted-ca.pem"); }
std::string TlsTestServer::outsider_ca_pem() const { return read_file(dir_ / "outsider-ca.pem"); }

std::future<RequestOutcome> start_request(boost::asio::any_io_executor executor, const HttpClient& client,
                                          HttpRequest request) {
  // The optional only makes the result default-constructible for co_spawn.
  return boost::asio::co_spawn(
      executor,
      [&client, request = std::move(request)]() mutable -> boost::asio::awaitable<RequestOutcome> {
        // The request is owned by the coroutine, but the client is only referenced and must
        // outlive it.
        co_return co_await client.request(std::move(request));
      },
      boost::asio::use_future);
}

Result<HttpResponse, HttpError> fetch(const HttpClient& client, HttpRequest request, std::chrono::seconds limit) {
  boost::asio::io_context io;
  auto done = start_request(io.get_executor(), client, std::move(request));
  // Returns as soon as no work is left, so the limit is spent in full only by a stuck request.
  io.run_for(limit);
  if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    ADD_FAILURE() << "the request did not finish";
    return fail(HttpError{HttpErrorKind::io, "unfinished"});
  }
  return std::move(*done.get());
}

std::string header_of(const HttpResponse& response, std::string_view name) {
  const std::string* value = response.header(name);
  return value ? *value : "<absent>";
}

}  // namespace velmar::test
