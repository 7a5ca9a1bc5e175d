#pragma once
// Fixture for tests that talk to the loopback HTTPS server. For the whole
// suite it runs one server, trusts the server's main CA as a test anchor, and
// places the outsider CA where OpenSSL's default verify paths would find it
// (SSL_CERT_FILE, SSL_CERT_DIR): the client must still refuse it.
//
// This must happen before the process's TLS configuration is first built,
// so every test that builds an HTTP client belongs to this suite.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/tls_test_server.hpp"

namespace velmar::test {

class HttpsLoopback : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static TlsTestServer& server() { return *server_; }
  static std::string url(std::uint16_t port, std::string_view path, std::string_view host = "127.0.0.1");

  // A client on the process's TLS configuration with the given limits.
  static HttpClient client(std::optional<Millis> connect = Millis(5'000),
                           std::optional<Millis> overall = Millis(30'000),
                           std::optional<Millis> stall = std::nullopt);

 private:
  static std::unique_ptr<TlsTestServer> server_;
};

}  // namespace velmar::test
