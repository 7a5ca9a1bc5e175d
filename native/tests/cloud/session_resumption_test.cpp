// TLS session resumption of the HTTP client against the fake cloud server,
// which reports per connection whether it resumed a session it issued.
#include <gtest/gtest.h>

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>
#include <vector>

#include "cloud/fake_cloud.hpp"
#include "cloud/run_task.hpp"
#include "cloud/test_pki.hpp"
#include "support/http_client.hpp"
#include "support/tls.hpp"

namespace velmar::test {
namespace {

using Tls = std::shared_ptr<boost::asio::ssl::context>;

const char* version_name(FakeTlsVersion v) { return v == FakeTlsVersion::tls12 ? "TLS 1.2" : "TLS 1.3"; }

class SessionResumption : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pki_ = std::make_unique<TestPki>(); }
  static void TearDownTestSuite() { pki_.reset(); }
  void SetUp() override { ASSERT_TRUE(pki_->ready()); }

  static const TestPki& pki() { return *pki_; }

  // A client context of the preset trusting `anchors`, with a cache of its own.
  static Tls trusting(const std::string& anchors) {
    auto tls = tls::client_config_trusting(anchors);
    EXPECT_TRUE(tls.ok());
    return tls.ok() ? std::move(tls).value() : nullptr;
  }

  // One GET on a client built from `tls`. Any answer will do (an unscripted
  // fake answers 500): what counts is the connection.
  static Result<HttpResponse, HttpError> fetch(boost::asio::ssl::context& tls, FakeCloud& server,
                                               const std::string& host = "127.0.0.1") {
    auto client = HttpClientBuilder(tls).connect_timeout(Millis(5'000)).overall_timeout(Millis(5'000)).build();
    EXPECT_TRUE(client.ok());
    const HttpRequest request{.url = "https://" + host + ":" + std::to_string(server.port()) + "/v1/health"};
    auto out = run_task<Result<HttpResponse, HttpError>>([&] { return client->request(request); },
                                                          std::chrono::seconds(20));
    if (!out) return fail(HttpError{HttpErrorKind::timeout, "did not end"});
    return std::move(*out);
  }

  // Whether the server resumed the last connection it read a request on.
  static bool last_resumed(const FakeCloud& server) {
    const auto seen = server.seen();
    EXPECT_FALSE(seen.empty());
    return !seen.empty() && seen.back().resumed;
  }

  static std::string message(const Result<HttpResponse, HttpError>& r) { return r.ok() ? "ok" : r.error().message; }

 private:
  static inline std::unique_ptr<TestPki> pki_;
};

constexpr FakeTlsVersion kVersions[] = {FakeTlsVersion::tls12, FakeTlsVersion::tls13};

TEST_F(SessionResumption, LaterRequestsToTheSameHostAndPortResume) {
  for (const auto version : kVersions) {
    SCOPED_TRACE(version_name(version));
    FakeCloud server(fake_cloud_tls(pki().server(), version));
    const Tls client = trusting(pki().ca_pem());
    // The third request shows that a TLS 1.3 ticket, used once, is replaced
    // by the one the resumed connection brings.
    for (const bool resumes : {false, true, true}) {
      auto out = fetch(*client, server);
      ASSERT_TRUE(out.ok()) << message(out);
      EXPECT_EQ(last_resumed(server), resumes);
    }
  }
}

// Both servers share one TLS context, so each would accept a session the
// other issued: only the client's choice keeps them apart.
TEST_F(SessionResumption, AnotherHostOrPortIsNeverOfferedTheSession) {
  for (const auto version : kVersions) {
    SCOPED_TRACE(version_name(version));
    const Tls shared = fake_cloud_tls(pki().server(), version);
    FakeCloud first(shared);
    FakeCloud second(shared);
    const Tls client = trusting(pki().ca_pem());
    ASSERT_TRUE(fetch(*client, first).ok());

    struct Case {
      const char* name;
      FakeCloud& server;
      const char* host;
      bool resumes;
    };
    const Case cases[] = {
        {"same port, another host name", first, "localhost", false},
        {"same address, another port", second, "127.0.0.1", false},
        // Still kept after the two above: they were refused it, not handed it.
        {"the first host and port again", first, "127.0.0.1", true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto out = fetch(*client, c.server, c.host);
      ASSERT_TRUE(out.ok()) << message(out);
      EXPECT_EQ(last_resumed(c.server), c.resumes);
    }
  }
}

// A resumed session skips the certificate check, so a session verified by
// one set of anchors must never reach a connection made with another.
TEST_F(SessionResumption, ASessionStaysWithTheAnchorsThatVerifiedIt) {
  for (const auto version : kVersions) {
    SCOPED_TRACE(version_name(version));
    FakeCloud server(fake_cloud_tls(pki().server(), version));
    const Tls verified = trusting(pki().ca_pem());
    ASSERT_TRUE(fetch(*verified, server).ok());

    struct Case {
      const char* name;
      boost::asio::ssl::context& tls;
      bool accepted;
    };
    const Tls outsider = trusting(pki().outsider_ca_pem());
    const Tls same_ca = trusting(pki().ca_pem());
    const Tls wider = trusting(pki().ca_pem() + pki().outsider_ca_pem());
    const Case cases[] = {
        {"the compiled roots of the product", tls::client_config(), false},
        {"another authority only", *outsider, false},
        {"the same authority in another context", *same_ca, true},
        {"the same authority and one more", *wider, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto seen_before = server.seen().size();
      auto out = fetch(c.tls, server);
      if (!c.accepted) {
        ASSERT_FALSE(out.ok()) << "a session was resumed across trust anchors";
        EXPECT_EQ(out.error().kind, HttpErrorKind::tls) << out.error().message;
        EXPECT_EQ(server.seen().size(), seen_before);
      } else {
        ASSERT_TRUE(out.ok()) << message(out);
        EXPECT_FALSE(last_resumed(server));
      }
    }
    auto again = fetch(*verified, server);
    ASSERT_TRUE(again.ok()) << message(again);
    EXPECT_TRUE(last_resumed(server)) << "the verifying context keeps its own session";
  }
}

// TLS 1.2: a session may be offered more than once, so what the failure
// leaves behind shows on the next connection (a TLS 1.3 ticket is spent by
// the failed attempt itself). The server still holds the session throughout
// and would resume it if offered.
TEST_F(SessionResumption, AFailedConnectionLeavesNothingToResume) {
  struct Case {
    const char* name;
    bool refused_certificate;  // otherwise the server hangs up unanswered
    HttpErrorKind kind;
  };
  const Case cases[] = {
      {"a certificate the client refuses", true, HttpErrorKind::tls},
      {"a connection closed before the answer", false, HttpErrorKind::io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tls good = fake_cloud_tls(pki().server(), FakeTlsVersion::tls12);
    FakeCloud server(good);
    const Tls client = trusting(pki().ca_pem());
    ASSERT_TRUE(fetch(*client, server).ok());
    ASSERT_TRUE(fetch(*client, server).ok());
    ASSERT_TRUE(last_resumed(server)) << "the session is kept to begin with";

    if (c.refused_certificate) {
      server.present(fake_cloud_tls(pki().outsider(), FakeTlsVersion::tls12));
    } else {
      server.script({kDropConnection});
    }
    auto failed = fetch(*client, server);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, c.kind) << failed.error().message;

    server.present(good);
    auto after = fetch(*client, server);
    ASSERT_TRUE(after.ok()) << message(after);
    EXPECT_FALSE(last_resumed(server));
    auto next = fetch(*client, server);
    ASSERT_TRUE(next.ok()) << message(next);
    EXPECT_TRUE(last_resumed(server)) << "a new session is kept after the failure";
  }
}

}  // namespace
}  // namespace velmar::test
