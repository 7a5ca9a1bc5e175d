#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/thread_pool.hpp>

#include <filesystem>
#include <set>

#include "support/http_client.hpp"
#include "support/https_loopback.hpp"
#include "support/tls.hpp"

namespace velmar::test {
namespace {

constexpr std::size_t MiB = 1024 * 1024;

std::string message(const Result<HttpResponse, HttpError>& r) { return r.ok() ? "ok" : r.error().message; }

std::string der(X509* cert) {
  unsigned char* bytes = nullptr;
  const int size = i2d_X509(cert, &bytes);
  std::string out(reinterpret_cast<char*>(bytes), size > 0 ? size : 0);
  OPENSSL_free(bytes);
  return out;
}

std::string der_of_pem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  std::string out = cert ? der(cert) : "";
  X509_free(cert);
  return out;
}

TEST_F(HttpsLoopback, ExchangesMethodHeadersAndBodyByNameOrAddress) {
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    auto response = fetch(client(), {.method = "PUT",
                                     .url = url(server().main_port, "/echo", host),
                                     .headers = {{"X-Test", "value 1"}},
                                     .body = "payload"});
    ASSERT_TRUE(response.ok()) << message(response);
    EXPECT_EQ(response->status, 200u);
    EXPECT_EQ(response->body, "payload");
    EXPECT_EQ(header_of(*response, "x-seen-method"), "PUT");
    EXPECT_EQ(header_of(*response, "X-Seen-Test"), "value 1");
    EXPECT_EQ(header_of(*response, "X-Seen-User-Agent"), "VelmarTest/1");
  }
}

TEST_F(HttpsLoopback, RefusesSystemStoreRootsUntilAddedAsTestAnchor) {
  // The outsider CA is in SSL_CERT_FILE and SSL_CERT_DIR (see the fixture).
  const HttpRequest request{.url = url(server().outsider_port, "/echo")};
  auto refused = fetch(client(), request);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, HttpErrorKind::tls) << refused.error().message;

  ASSERT_TRUE(tls::add_test_anchor_pem(server().outsider_ca_pem()).ok());
  auto accepted = fetch(client(), request);
  EXPECT_TRUE(accepted.ok()) << message(accepted);
}

// TLS 1.3 (the main server's choice) and 1.2 are spoken; anything older is
// refused, even from a server with a trusted certificate.
TEST_F(HttpsLoopback, SpeaksTls12And13Only) {
  for (const auto& [port, spoken] : {std::pair{server().main_port, true}, std::pair{server().tls12_port, true},
                                     std::pair{server().tls11_port, false}}) {
    SCOPED_TRACE(port);
    auto response = fetch(client(), {.url = url(port, "/echo")});
    if (spoken) {
      EXPECT_TRUE(response.ok()) << message(response);
    } else {
      ASSERT_FALSE(response.ok());
      EXPECT_EQ(response.error().kind, HttpErrorKind::tls) << response.error().message;
    }
  }
}

TEST_F(HttpsLoopback, RefusesCertificateIssuedForAnotherHost) {
  // Chains to a trusted anchor, but names only velmar.invalid.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    auto response = fetch(client(), {.url = url(server().misnamed_port, "/echo", host)});
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpErrorKind::tls) << response.error().message;
  }
}

TEST_F(HttpsLoopback, TestAnchorMustBeACertificate) {
  for (const char* pem : {"not a certificate",
                          "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"}) {
    EXPECT_FALSE(tls::add_test_anchor_pem(pem).ok()) << pem;
  }
}

TEST_F(HttpsLoopback, TrustStoreHoldsTheCompiledRootsAndTestAnchorsOnly) {
  std::set<std::string> mozilla;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ca-certificates/mozilla")) {
    if (entry.path().extension() == ".crt") mozilla.insert(der_of_pem(read_file(entry.path())));
  }
  const std::set<std::string> anchors = {der_of_pem(server().trusted_ca_pem()),
                                         der_of_pem(server().outsider_ca_pem())};

  std::set<std::string> held;
  X509_STORE* store = SSL_CTX_get_cert_store(tls::client_config().native_handle());
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) held.insert(der(cert));
  }

  ASSERT_GT(mozilla.size(), 100u);
  for (const auto& root : mozilla) EXPECT_EQ(held.count(root), 1u);
  for (const auto& cert : held) EXPECT_TRUE(mozilla.count(cert) || anchors.count(cert));
}

TEST_F(HttpsLoopback, EndsExchangesThatOutliveTheirLimits) {
  struct Case {
    const char* name;
    std::optional<Millis> connect, overall, stall;
    std::string method;
    bool silent_server;
    std::string path;
    std::size_t upload;
    HttpErrorKind expected;
  };
  const Millis short_limit(300), ample(5'000);
  const Case cases[] = {
      {"no TLS handshake", short_limit, std::nullopt, std::nullopt, "GET", true, "/", 0,
       HttpErrorKind::connect_timeout},
      // The overall limit counts from the start, connecting included.
      {"no TLS handshake within the overall limit", ample, short_limit, std::nullopt, "GET", true, "/", 0,
       HttpErrorKind::timeout},
      {"no response head", ample, short_limit, std::nullopt, "GET", false, "/stall-headers", 0,
       HttpErrorKind::timeout},
      {"body stops midway", ample, short_limit, std::nullopt, "GET", false, "/stall-body", 0, HttpErrorKind::timeout},
      {"download stalls", ample, std::nullopt, short_limit, "GET", false, "/stall-body", 0, HttpErrorKind::stalled},
      // Larger than the socket buffers on both sides, so the sender blocks.
      {"upload stalls", ample, std::nullopt, short_limit, "POST", false, "/never-read", 64 * MiB,
       HttpErrorKind::stalled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto port = c.silent_server ? server().silent_port : server().main_port;
    auto response = fetch(client(c.connect, c.overall, c.stall),
                          {.method = c.method, .url = url(port, c.path), .body = std::string(c.upload, 'u')});
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, c.expected) << response.error().message;
  }
}

TEST_F(HttpsLoopback, ARequestsOwnOverallLimitReplacesTheClients) {
  const Millis short_limit(300), ample(5'000);
  // A client without an overall limit is held to the request's.
  auto cut = fetch(client(ample, std::nullopt, std::nullopt),
                   {.url = url(server().main_port, "/stall-headers"), .overall_timeout = short_limit});
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind, HttpErrorKind::timeout) << cut.error().message;
  // A request may also allow longer than its client would.
  auto kept = fetch(client(ample, short_limit, std::nullopt),
                    {.url = url(server().main_port, "/echo"), .overall_timeout = ample});
  EXPECT_TRUE(kept.ok()) << message(kept);
  auto refused = fetch(client(ample, std::nullopt, std::nullopt),
                       {.url = url(server().main_port, "/echo"), .overall_timeout = Millis(0)});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, HttpErrorKind::invalid_request);
}

TEST_F(HttpsLoopback, UploadThatKeepsMovingOutlastsTheStallLimit) {
  // The server reads at most 16 KiB every 4 ms, so 16 MiB takes at least
  // four seconds in total while bytes keep moving throughout. The stall limit
  // leaves room for a loaded machine pausing the server for a while.
  const std::size_t size = 16 * MiB;
  auto response = fetch(client(Millis(5'000), std::nullopt, Millis(3'000)),
                        {.method = "POST", .url = url(server().main_port, "/slow-read"), .body = std::string(size, 'u')});
  ASSERT_TRUE(response.ok()) << message(response);
  EXPECT_EQ(response->body, std::to_string(size));
}

TEST_F(HttpsLoopback, HoldsTheResponseBodyToItsLimit) {
  for (const char* framing : {"length", "chunked"}) {
    for (const auto& [size, fits] : {std::pair{1000, true}, std::pair{1001, false}}) {
      SCOPED_TRACE(std::string(framing) + " " + std::to_string(size));
      auto response = fetch(client(), {.url = url(server().main_port, "/sized/" + std::string(framing) + "/" +
                                                                           std::to_string(size)),
                                       .response_body_limit = 1000});
      if (fits) {
        ASSERT_TRUE(response.ok()) << message(response);
        EXPECT_EQ(response->body.size(), 1000u);
      } else {
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(response.error().kind, HttpErrorKind::body_too_large) << response.error().message;
      }
    }
  }
}

TEST_F(HttpsLoopback, RefusesRequestsThatCannotBeSentSafely) {
  const std::string base = url(server().main_port, "");
  const HttpRequest cases[] = {
      {.url = url(server().main_port, "/echo").replace(0, 5, "http")},
      {.url = "https://user:secret@127.0.0.1/echo"},
      {.url = base + "/a b"},
      {.method = "GE T", .url = base + "/echo"},
      {.url = base + "/echo", .headers = {{"Bad:Name", "x"}}},
      {.url = base + "/echo", .headers = {{"X-Test", "a\r\nX-Injected: 1"}}},
      {.url = base + "/echo", .headers = {{"host", "elsewhere.example"}}},
      {.url = base + "/echo", .headers = {{"Content-Length", "0"}}},
      {.url = base + "/echo", .headers = {{"User-Agent", "Other/1"}}},
  };
  for (const auto& request : cases) {
    SCOPED_TRACE(request.method + " " + request.url);
    auto response = fetch(client(), request);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpErrorKind::invalid_request) << response.error().message;
  }
}

TEST_F(HttpsLoopback, BuilderRefusesSettingsThatCannotWork) {
  EXPECT_FALSE(tls::http_client_builder().user_agent("Velmar\r\nX: 1").build().ok());
  EXPECT_FALSE(tls::http_client_builder().connect_timeout(Millis(0)).build().ok());
  EXPECT_FALSE(tls::http_client_builder().stall_timeout(Millis(-1)).build().ok());
}

TEST_F(HttpsLoopback, ServesConcurrentRequestsFromManyThreads) {
  boost::asio::thread_pool pool(4);
  const HttpClient shared = client();
  std::vector<std::future<RequestOutcome>> pending;
  for (int i = 0; i < 16; ++i) {
    pending.push_back(start_request(pool.get_executor(), shared,
                                    {.method = "POST", .url = url(server().main_port, "/echo"), .body = std::to_string(i)}));
  }
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(pending[i].wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto outcome = pending[i].get();
    ASSERT_TRUE(outcome->ok()) << message(*outcome);
    EXPECT_EQ((*outcome)->body, std::to_string(i));
  }
  pool.join();
}

}  // namespace
}  // namespace velmar::test

namespace velmar::test {
namespace {

// A body given in chunks of `chunk` bytes, ending or failing where told.
class ScriptedBody final : public HttpBodySource {
 public:
  ScriptedBody(std::string bytes, std::uint64_t declared, std::size_t chunk, bool fails)
      : bytes_(std::move(bytes)), declared_(declared), chunk_(chunk), fails_(fails) {}
  std::uint64_t length() const override { return declared_; }
  Result<std::size_t, std::string> read(std::span<char> into) override {
    if (at_ == bytes_.size() && fails_) return fail(std::string("disk gone"));
    const std::size_t n = std::min({into.size(), chunk_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, into.data());
    at_ += n;
    asked_max_ = std::max(asked_max_, into.size());
    return n;
  }
  std::size_t asked_max_ = 0;

 private:
  std::string bytes_;
  std::uint64_t declared_;
  std::size_t chunk_;
  bool fails_;
  std::size_t at_ = 0;
};

TEST_F(HttpsLoopback, ABodyReadInChunksIsSentWhole) {
  struct Case {
    std::string bytes;
    std::uint64_t declared;
    bool fails;
    std::string error;  // empty: sent and echoed
  };
  const std::string big(3 * 1024 * 1024 + 17, 'b');
  const std::vector<Case> cases = {
      {"small", 5, false, ""},
      {big, big.size(), false, ""},
      {"short", 9, false, "the request body ended early"},
      {"abc", 9, true, "reading the request body failed: disk gone"},
  };
  for (const auto& c : cases) {
    auto source = std::make_shared<ScriptedBody>(c.bytes, c.declared, 1000, c.fails);
    auto response = fetch(client(), {.method = "PUT", .url = url(server().main_port, "/echo"), .body_source = source});
    if (c.error.empty()) {
      ASSERT_TRUE(response.ok()) << message(response);
      EXPECT_EQ(response->body, c.bytes);
      // Never asked for more than it still owes.
      EXPECT_LE(source->asked_max_, c.declared);
    } else {
      ASSERT_FALSE(response.ok()) << c.error;
      EXPECT_EQ(response.error().kind, HttpErrorKind::io);
      EXPECT_EQ(response.error().message, c.error);
    }
  }
  // A request has one body or the other.
  auto both = fetch(client(), {.method = "PUT", .url = url(server().main_port, "/echo"), .body = "x",
                               .body_source = std::make_shared<ScriptedBody>("y", 1, 1, false)});
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error().kind, HttpErrorKind::invalid_request);
}

}  // namespace
}  // namespace velmar::test
