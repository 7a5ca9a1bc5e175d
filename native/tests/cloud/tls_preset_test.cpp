// The cloud client's TLS against an independent peer, openssl s_server.
#include <gtest/gtest.h>

#include "cloud/run_task.hpp"
#include "cloud/test_pki.hpp"
#include "support/child_server.hpp"
#include "support/http_client.hpp"
#include "support/tls.hpp"

namespace velmar::test {
namespace {

// Holds the process object together with its port, so a test keeps this value until its fetch is
// done. Port 0 means no port was found.
struct Served {
  std::unique_ptr<ChildServer> child;
  std::uint16_t port = 0;
};

// s_server answering GET with its status page; its port from "ACCEPT".
Served s_server(const ServerIdentity& identity, std::vector<std::string> extra) {
  // Port 0 lets the system choose a free one, so the real number has to be read from the output.
  std::vector<std::string> argv = {"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
                                   identity.cert.string(), "-key", identity.key.string(), "-www"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  Served served;
  served.child = std::make_unique<ChildServer>(argv);
  for (int i = 0; i < 5 && served.port == 0; ++i) {
    const std::string line = served.child->first_line(std::chrono::seconds(20));
    if (line.empty()) break;
    if (const auto colon = line.rfind(':'); line.rfind("ACCEPT", 0) == 0 && colon != std::string::npos) {
      served.port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }
  }
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_NE(served.port, 0) << "s_server did not start";
  return served;
}

class CloudTlsPreset : public ::testing::Test {
 protected:
  // The certificates take several openssl runs, so one set serves the whole suite.
  static void SetUpTestSuite() { pki_ = std::make_unique<TestPki>(); }
  static void TearDownTestSuite() { pki_.reset(); }

  // The context is given the test CA alone, which is why the outsider's certificate cannot be
  // verified. Context and client are new on each call.
  Result<HttpResponse, HttpError> fetch(std::uint16_t port) {
    auto tls = tls::client_config_trusting(pki_->ca_pem());
    EXPECT_TRUE(tls.ok());
    auto client = HttpClientBuilder(**tls).connect_timeout(Millis(5'000)).overall_timeout(Millis(5'000)).build();
    HttpRequest request{"GET", "https://127.0.0.1:" + std::to_string(port) + "/", {}, "", 1 << 20};
    auto out = run_task<Result<HttpResponse, HttpError>>([&] { return client->request(request); });
    if (!out) return fail(HttpError{HttpErrorKind::timeout, "did not end"});
    return std::move(*out);
  }

  static inline std::unique_ptr<TestPki> pki_;
};

TEST_F(CloudTlsPreset, SpeaksTls12And13AndRefusesOlder) {
  ASSERT_TRUE(pki_->ready());
  // Current OpenSSL offers TLS 1.1 only at security level 0. Lowering the level on the server
  // makes it willing to speak 1.1, so the refusal comes from the client.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"-tls1_3"}, true},
      {{"-tls1_2"}, true},
      {{"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}, false},
  };
  for (const auto& [flags, speaks] : cases) {
    Served served = s_server(pki_->server(), flags);
    auto out = fetch(served.port);
    EXPECT_EQ(out.ok(), speaks) << flags[0] << (out.ok() ? "" : ": " + out.error().message);
    // The kind is checked so that a server that could not be reached does not pass for a refused
    // version.
    if (!speaks && !out.ok()) {
      EXPECT_EQ(out.error().kind, HttpErrorKind::tls) << flags[0];
    }
  }
}

TEST_F(CloudTlsPreset, RefusesACertificateFromAnUnknownAuthority) {
  ASSERT_TRUE(pki_->ready());
  Served served = s_server(pki_->outsider(), {});
  auto out = fetch(served.port);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind, HttpErrorKind::tls);
}

TEST_F(CloudTlsPreset, SendsNoClientCertificate) {
  ASSERT_TRUE(pki_->ready());
  // With -verify the server asks for a certificate but carries on without one, and its status page
  // then says that none was available.
  Served asked = s_server(pki_->server(), {"-verify", "1"});
  auto out = fetch(asked.port);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_NE(out->body.find("no client certificate available"), std::string::npos) << out->body.substr(0, 400);
  // With -Verify the certificate is mandatory. Under TLS 1.3 the client may finish its side of the
  // handshake before the server rejects it, so only the failure is checked, not its kind.
  Served required = s_server(pki_->server(), {"-Verify", "1"});
  EXPECT_FALSE(fetch(required.port).ok()) << "a server that requires a client certificate gets none";
}

}  // namespace
}  // namespace velmar::test
