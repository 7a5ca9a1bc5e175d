/*
 * Drives cloud::CloudClient against a local server that plays back scripted HTTP replies, then
 * checks the outcome, the number of requests the server saw and the waits the clock recorded. A
 * test queues replies with script(), calls the fixture's send() and compares. The recorded waits
 * and the server's request list both grow across the sends of one test, so later checks use
 * running totals or a count taken just before. GoogleTest builds a new fixture for each test, so
 * the waits start out empty.
 */
#include "cloud/send_loop.hpp"

#include <boost/asio/ip/tcp.hpp>

#include "cloud/cloud_fixture.hpp"
#include "cloud/run_task.hpp"
#include "cloud/send_clock.hpp"

namespace velmar::test {
namespace {

using cloud::CloudClient;
using cloud::CloudMethod;
using cloud::PreparedRequest;
using cloud::RawResponse;
using cloud::RouteAuth;
using Code = NativeError::Code;
using Outcome = Result<RawResponse, NativeError>;
using std::chrono::milliseconds;

// A fixed seed makes the jitter repeatable, so a test can compute the exact waits the client
// should have recorded.
constexpr std::uint64_t kSeed = 0x1234567890abcdefull;

class CloudSendLoop : public CloudFixture {
 protected:
  // Builds a new client per call but shares clock_, so waits add up over several sends. The lambda
  // and the coroutine refer to locals and parameters of this call; that holds because run_task
  // drives the coroutine and destroys its io_context before returning. When the task overruns,
  // run_task has already recorded a failure, and the error returned here spares callers an empty
  // optional.
  Outcome send(const PreparedRequest& request, std::optional<std::string_view> bearer = std::nullopt,
               Millis overall = Millis(5'000)) {
    const HttpClient client = http(overall);
    CloudClient cloud(&client, clock_);
    auto out = run_task<Outcome>([&] { return cloud.send_with_bearer(request, bearer); });
    if (!out) return fail(NativeError::invalid("the send did not end"));
    return std::move(*out);
  }
  PreparedRequest get(const std::string& url, bool single = false, RouteAuth auth = RouteAuth::None) {
    return PreparedRequest{url, std::nullopt, single, auth, CloudMethod::GET};
  }
  std::vector<milliseconds> waits() const { return clock_->waits(); }
  // The wait before retry n + 1, counted from zero: delay(0) lies between the first and second
  // attempts.
  static milliseconds delay(unsigned n) { return milliseconds(cloud::backoff_delay(kSeed, n)); }

  std::shared_ptr<RecordingSendClock> clock_ = std::make_shared<RecordingSendClock>(kSeed);
};

TEST_F(CloudSendLoop, RetriesServerErrorsAfterTheScheduledWaits) {
  // Two failures and a success give three requests with two waits between them.
  server().script({http_reply(503), http_reply(503), http_reply(200, {{"Content-Type", "application/json"}}, "[1]")});
  auto out = send(get(server().url("/v1/health")));
  ASSERT_TRUE(out.ok()) << out.error().text();
  EXPECT_EQ(out->status, 200);
  EXPECT_EQ(out->body.view(), "[1]");
  EXPECT_EQ(seen_now().size(), 3u);
  EXPECT_EQ(waits(), (std::vector{delay(0), delay(1)}));
  // The comparison above uses backoff_delay on both sides and would hold for any schedule. These
  // bounds pin the schedule itself: 150 to 225 ms first, then twice that, 300 to 450 ms.
  EXPECT_GE(delay(0).count(), 150);
  EXPECT_LE(delay(0).count(), 225);
  EXPECT_GE(delay(1).count(), 300);
  EXPECT_LE(delay(1).count(), 450);
}

TEST_F(CloudSendLoop, ReturnsTheLastServerErrorAndSingleAttemptsAtOnce) {
  // The third attempt is the last, so its 500 comes back with its body as an ok Outcome: an HTTP
  // answer arrived, whatever its status. Three different statuses show which reply was returned.
  server().script({http_reply(503), http_reply(502), http_reply(500, {}, "late")});
  auto three = send(get(server().url("/v1/health")));
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(three->status, 500);
  EXPECT_EQ(three->body.view(), "late");
  EXPECT_EQ(waits().size(), 2u);

  // The 200 queued behind the 503 is bait: a wrong retry would return it and raise the request
  // count by two instead of one.
  server().script({http_reply(503), http_reply(200)});
  const std::size_t before = server().seen().size();
  auto once = send(get(server().url("/v1/health"), true));
  ASSERT_TRUE(once.ok());
  EXPECT_EQ(once->status, 503);
  EXPECT_EQ(server().seen().size(), before + 1);
  // Still the two waits of the first send, since the clock is shared.
  EXPECT_EQ(waits().size(), 2u) << "a single attempt never waits";
  EXPECT_EQ(cloud::response_error(*once).message, "Velmar Cloud could not complete the request.");
}

TEST_F(CloudSendLoop, NeverRetriesRateLimitsRedirectsOrClientErrors) {
  struct Case {
    std::string reply;
    std::uint16_t status;
  };
  const Case cases[] = {
      {http_reply(429, {{"Retry-After", "12"}}, R"({"error":{"code":"rate_limited"}})"), 429},
      {http_reply(302, {{"Location", "https://elsewhere.example/"}}), 302},
      {http_reply(404, {}, R"({"error":{"code":"not_found"}})"), 404},
  };
  // Each reply is followed by a 200 that only a wrong retry would fetch. The loop counts on
  // script() replacing what the previous case left unused; otherwise the 302 case would be
  // answered with the leftover 200.
  for (const auto& c : cases) {
    server().script({c.reply, http_reply(200)});
    const std::size_t before = server().seen().size();
    auto out = send(get(server().url("/v1/health")));
    ASSERT_TRUE(out.ok()) << c.status;
    EXPECT_EQ(out->status, c.status);
    EXPECT_EQ(server().seen().size(), before + 1) << c.status;
    // send() is ok for these because a response arrived; response_result is the step that turns
    // the status into an error.
    EXPECT_FALSE(cloud::response_result(*out).ok()) << c.status << " must never read as a success";
  }
  EXPECT_TRUE(waits().empty());

  // The Retry-After value is handed to the caller as retry_after; the empty wait list above shows
  // the client did not wait on it itself.
  server().script({cases[0].reply});
  auto limited = send(get(server().url("/v1/health")));
  const NativeError e = cloud::response_error(*limited);
  EXPECT_EQ(e.code, Code::CloudRateLimited);
  EXPECT_EQ(e.retry_after, 12u);
}

TEST_F(CloudSendLoop, ConnectionFailuresAreRetriedThenReportedOffline) {
  std::uint16_t closed_port;
  {
    // Port 0 lets the system pick a free port. The acceptor closes at the end of this block, so
    // nothing listens there when the client connects.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closed_port = probe.local_endpoint().port();
  }
  auto out = send(get("https://127.0.0.1:" + std::to_string(closed_port) + "/v1/health"));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().code, Code::CloudOffline);
  EXPECT_EQ(out.error().message, "Velmar could not connect to Velmar Cloud.");
  // No server counts these attempts, so the two waits are the evidence that three were made.
  EXPECT_EQ(waits(), (std::vector{delay(0), delay(1)}));
}

TEST_F(CloudSendLoop, BrokenAndSilentConnectionsAreRetriedToo) {
  // One dropped connection costs one wait, and the second attempt succeeds.
  server().script({kDropConnection, http_reply(200, {}, "ok")});
  auto recovered = send(get(server().url("/v1/health")));
  ASSERT_TRUE(recovered.ok()) << recovered.error().text();
  EXPECT_EQ(recovered->body.view(), "ok");
  EXPECT_EQ(waits().size(), 1u);

  // A body cut short of its declared length, on every attempt.
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b";
  // The status line says 200, but only 10 of the 100 declared bytes arrive before the end. Three
  // copies cover all three attempts. The code matches that of a refused connection; only the
  // message tells them apart.
  server().script({cut, cut, cut});
  auto cut_off = send(get(server().url("/v1/health")));
  ASSERT_FALSE(cut_off.ok());
  EXPECT_EQ(cut_off.error().code, Code::CloudOffline);
  EXPECT_EQ(cut_off.error().message, "Velmar could not send the cloud request.");

  // A single attempt with a 300 ms overall limit reaches the timeout quickly, with no retries to
  // lengthen the test.
  server().script({kNeverAnswer});
  auto silent = send(get(server().url("/v1/health"), true), std::nullopt, Millis(300));
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().message, "Velmar Cloud did not respond before the request timed out.");
}

TEST_F(CloudSendLoop, HoldsBodiesToThirtyTwoMebibytesWhateverTheyDeclare) {
  // 32 * 1024 * 1024 = 33554432. A body of exactly this size must still pass.
  constexpr std::size_t kLimit = 33554432;
  server().script({http_reply(200, {}, std::string(kLimit, 'x'))});
  auto whole = send(get(server().url("/v1/big"), true));
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(whole->body.size(), kLimit);

  // Both replies exceed the limit by one byte, in different ways. The first declares 33554433 but
  // carries five bytes, so the refusal must come from the header. The second declares no total;
  // its chunk size, hexadecimal 2000001, is also 33554433.
  const std::string declared_over = "HTTP/1.1 200 OK\r\nContent-Length: 33554433\r\n\r\nsmall";
  const std::string chunked_over = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2000001\r\n" +
                                   std::string(kLimit + 1, 'y') + "\r\n0\r\n\r\n";
  for (const std::string& reply : {declared_over, chunked_over}) {
    server().script({reply, http_reply(200)});
    const std::size_t before = server().seen().size();
    auto out = send(get(server().url("/v1/big")));
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().code, Code::LimitReached);
    EXPECT_EQ(out.error().limit, "Cloud response is too large to read");
    EXPECT_EQ(server().seen().size(), before + 1) << "a response too large is not retried";
  }

  // A length that undercounts the bytes sent: only the declared bytes count.
  server().script({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfour and much more"});
  auto under = send(get(server().url("/v1/health"), true));
  ASSERT_TRUE(under.ok());
  EXPECT_EQ(under->body.view(), "four");
}

TEST_F(CloudSendLoop, SendsTheRequestRulesHeadersAndLogsNoSecret) {
  const std::string token = "secret-bearer-7f3a";
  PreparedRequest post{server().url("/v1/publish?x=1"), cloud::WipedText(R"({"doc":1})"), true, RouteAuth::Bearer,
                       CloudMethod::POST};
  server().script({http_reply(201, {}, "{}")});
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  auto out = send(post, token);
  // Both captures end before the first assertion, so a failure message is printed rather than
  // swallowed.
  const std::string logged = ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(out.ok()) << out.error().text();
  EXPECT_EQ(logged.find(token), std::string::npos) << "the bearer token reached a log";
  const auto seen = seen_now();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/publish?x=1");
  // Header names are looked up in lower case. at() throws for an absent header, which GoogleTest
  // reports as a failure of this test.
  EXPECT_EQ(seen[0].headers.at("accept"), "application/json");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer " + token);
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "Velmar/0.3.1");
  EXPECT_EQ(seen[0].body, R"({"doc":1})");
}

TEST_F(CloudSendLoop, RefusesMismatchedCredentialsAndAMissingClientBeforeSending) {
  const std::size_t before = server().seen().size();
  // BoundSession is refused with and without a token, so send_with_bearer accepts neither form of
  // it. The other two rows are a token on a route that takes none and a Bearer route without one.
  const std::pair<RouteAuth, std::optional<std::string_view>> mismatches[] = {
      {RouteAuth::None, "token"}, {RouteAuth::Bearer, std::nullopt}, {RouteAuth::BoundSession, "token"},
      {RouteAuth::BoundSession, std::nullopt}};
  for (const auto& [auth, bearer] : mismatches) {
    auto out = send(get(server().url("/v1/health"), false, auth), bearer);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message, "Cloud request authentication does not match its route.");
  }
  // These tokens do match the route, so the refusal is about their content and has another
  // message: one byte over 16 KiB, present but empty, and containing a space.
  for (const std::string& bad : {std::string(16385, 'a'), std::string(), std::string("a b")}) {
    auto out = send(get(server().url("/v1/health"), false, RouteAuth::Bearer), bad);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message, "Velmar could not verify this cloud session.");
  }
  EXPECT_EQ(server().seen().size(), before) << "nothing was sent";

  // Built by hand because the fixture's send() always supplies a client. Construction accepts the
  // null pointer; the error appears when a request is sent.
  CloudClient missing(nullptr, clock_);
  // Named: the coroutine keeps a reference to the request and runs only once awaited.
  const auto health = get(server().url("/v1/health"));
  auto out = run_task<Outcome>([&] { return missing.send_with_bearer(health, std::nullopt); });
  ASSERT_TRUE(out && !out->ok());
  EXPECT_EQ(out->error().code, Code::InvalidArgument);
  EXPECT_EQ(out->error().message, "Could not start the cloud HTTP client");
  // Covers the refused credentials above as well, since no wait was recorded in the whole test.
  EXPECT_TRUE(waits().empty()) << "an unavailable client is not retried";
}

}  // namespace
}  // namespace velmar::test
