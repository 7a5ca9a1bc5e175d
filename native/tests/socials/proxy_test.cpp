// The proxy against a fake posting service on 127.0.0.1 with a test CA:
// the exact request it sends, replies handed back as data, the bounds on
// both bodies, and every refusal made before a connection.
#include <gtest/gtest.h>

#include <atomic>

#include "cloud/cloud_fixture.hpp"
#include "cloud/run_task.hpp"
#include "socials/api_call.hpp"
#include "support/coroutine_frames.hpp"

namespace velmar::test {
namespace {

using socials::HttpMethod;

constexpr const char* kKey = "sk_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kRequestId = "123E4567-e89b-12d3-a456-426614174000";
const std::pair<std::string, std::string> kJson = {"Content-Type", "application/json"};

// Counts how often a call asks for the key and for the client, so that a test can tell how far a
// refused call got before it stopped.
class SocialsProxy : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    client_.emplace(http());
    key_loads_ = 0;
    client_asks_ = 0;
  }

  // Builds the parts of a call that would succeed against the fake server; a test then changes the
  // one it is about. Passing no key makes the key step fail with the text a user without a key
  // would see.
  socials::ApiCallParts parts(std::optional<std::string> key = kKey) {
    socials::ApiCallParts out;
    out.base_url = server().url("/api/v1");
    out.client = [this] {
      ++client_asks_;
      // The pointer is to the fixture's own client, so the parts must not be used after the test
      // that made them.
      return &*client_;
    };
    // The key is captured by value because the function runs after parts() has returned. A
    // coroutine lambda reads its captures from the lambda object, so the parts must stay alive
    // until the call ends; call() holds them by reference for that time.
    out.require_key = [this, key]() -> boost::asio::awaitable<Result<std::string, NativeError>> {
      ++key_loads_;
      if (!key) co_return fail(NativeError::invalid("Connect a Zernio API key in Settings ▸ Socials first."));
      co_return *key;
    };
    return out;
  }

  Result<Json, NativeError> call(const socials::ApiCallParts& with, HttpMethod method, std::string route,
                                 std::optional<nlohmann::json> body = std::nullopt,
                                 std::optional<std::string> request_id = std::nullopt) {
    auto answer = run_task<Result<Json, NativeError>>([&]() {
      return socials::api_call(with, method, route, body, request_id);
    });
    // A call that did not end becomes an ordinary error, so a test stops at its ok() check with a
    // readable text and never reads an empty answer.
    if (!answer) return fail(NativeError::invalid("the call did not end"));
    return std::move(*answer);
  }

  std::optional<HttpClient> client_;
  std::atomic<int> key_loads_{0};
  std::atomic<int> client_asks_{0};
};

TEST_F(SocialsProxy, SendsTheExactRequestWithSortedCompactJsonAndItsRequestId) {
  // The limits arrive in two forms: the remaining count is read as a number, so "+5" becomes 5,
  // while the reset time is handed back as the string it was. The absent retry-after is reported
  // as null.
  server().script({http_reply(201, {kJson, {"x-ratelimit-remaining", "+5"}, {"x-ratelimit-reset", "1735689600"}},
                              R"({"post":{"_id":"p1"}})")});
  // The keys are deliberately out of order. On the wire they are sorted by byte value, which puts
  // "Zed" before "content", while the array keeps its order, b before a.
  const auto body = nlohmann::json::parse(R"({"publishNow": true, "content": "Hello", "media": [{"url": "b"}, {"url": "a"}], "Zed": 1})");
  auto answer = call(parts(), HttpMethod::POST, "/posts", body, std::string(kRequestId));
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  EXPECT_EQ(answer->dump(),
            R"({"status":201,"body":{"post":{"_id":"p1"}},"rateLimit":{"remaining":5,"resetAt":"1735689600","retryAfter":null}})");

  const auto seen = seen_now();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/v1/posts");
  EXPECT_EQ(seen[0].body, R"({"Zed":1,"content":"Hello","media":[{"url":"b"},{"url":"a"}],"publishNow":true})");
  // The whole map is compared, so a header too many fails the test just as a missing or changed
  // one does. The request ID has a capital E and must arrive with its case unchanged.
  const std::map<std::string, std::string> expected_headers = {
      {"host", "127.0.0.1:" + std::to_string(server().port())},
      {"authorization", std::string("Bearer ") + kKey},
      {"accept", "application/json"},
      {"x-request-id", kRequestId},
      {"content-type", "application/json"},
      {"content-length", std::to_string(seen[0].body.size())},
      {"user-agent", "Velmar/0.3.1"},
      {"connection", "close"},
  };
  EXPECT_EQ(seen[0].headers, expected_headers);
}

TEST_F(SocialsProxy, WithoutABodyNoContentTypeIsSentAndAnEmptyObjectIsTwoBytes) {
  server().script({http_reply(200, {kJson}, "[]"), http_reply(200, {kJson}, "{}")});
  // The slash before the query must survive: the target is the base path and the route joined as
  // they stand.
  ASSERT_TRUE(call(parts(), HttpMethod::GET, "/posts/?status=draft").ok());
  // An empty object is still a body, so it is sent as "{}" with its content type, unlike the call
  // above that passes none.
  ASSERT_TRUE(call(parts(), HttpMethod::POST, "/tools/validate/post", nlohmann::json::object()).ok());
  const auto seen = seen_now();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/v1/posts/?status=draft");
  EXPECT_EQ(seen[0].headers.count("content-type"), 0u);
  EXPECT_EQ(seen[0].headers.count("x-request-id"), 0u);
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[1].body, "{}");
  EXPECT_EQ(seen[1].headers.at("content-type"), "application/json");
}

TEST_F(SocialsProxy, ErrorStatusesAndRedirectsAreAnswersWithTheirRateLimits) {
  // Each expected text is the full answer. A body that is not JSON comes back as a string, and a
  // header that cannot be read gives null without failing the call. The overflowing count is 2 to
  // the power 64, one more than an unsigned 64-bit number can hold. The lone byte 0xff is not
  // valid UTF-8 and comes back as the replacement character, the bytes ef bf bd.
  const struct {
    const char* name;
    std::string reply;
    std::string expected;
  } cases[] = {
      {"a 429 with retry-after", http_reply(429, {kJson, {"retry-after", "30"}, {"x-ratelimit-remaining", "0"}},
                                            R"({"error":"slow down"})"),
       R"({"status":429,"body":{"error":"slow down"},"rateLimit":{"remaining":0,"resetAt":null,"retryAfter":30}})"},
      {"a 404 with JSON", http_reply(404, {kJson}, R"({"error":"gone"})"),
       R"({"status":404,"body":{"error":"gone"},"rateLimit":{"remaining":null,"resetAt":null,"retryAfter":null}})"},
      {"a redirect, not followed", http_reply(302, {{"Location", "https://elsewhere.test/"}}, ""),
       R"({"status":302,"body":"","rateLimit":{"remaining":null,"resetAt":null,"retryAfter":null}})"},
      {"a date in retry-after, -1 remaining, a byte above ~ in reset",
       http_reply(503, {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}, {"x-ratelimit-remaining", "-1"},
                        {"x-ratelimit-reset", "soon\xc3\xa9"}},
                  "not json"),
       R"({"status":503,"body":"not json","rateLimit":{"remaining":null,"resetAt":null,"retryAfter":null}})"},
      {"an overflowing count", http_reply(200, {{"x-ratelimit-remaining", "18446744073709551616"}}, "\xff"),
       "{\"status\":200,\"body\":\"\xef\xbf\xbd\"," R"("rateLimit":{"remaining":null,"resetAt":null,"retryAfter":null}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is taken first because requests from earlier cases are still in the list.
    const auto before = seen_now().size();
    // The second reply is a spare. A retry or a followed redirect to this server would find an
    // answer waiting, and the count below would rise by two.
    server().script({c.reply, http_reply(200, {kJson}, "{}")});
    auto answer = call(parts(), HttpMethod::GET, "/accounts");
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(answer->dump(), c.expected);
    // One request each: nothing is retried, a 429 included.
    EXPECT_EQ(seen_now().size(), before + 1);
  }
}

TEST_F(SocialsProxy, RefusalsComeBeforeAnyConnectionOrKey) {
  // The cases follow the order of the checks: route, request ID, then key. The first has no key
  // either, yet the route is what is reported and the key is never loaded. The malformed ID is one
  // digit short, with 11 in its last group.
  const struct {
    const char* name;
    HttpMethod method;
    std::string route;
    std::optional<std::string> request_id;
    std::optional<std::string> key;
    std::string message;
    int key_loads;
  } cases[] = {
      {"an unlisted route, even without a key", HttpMethod::GET, "/users", std::nullopt, std::nullopt,
       "Socials route is not allowed: /users", 0},
      {"a route to another host", HttpMethod::GET, "/posts?u=https://evil.test", std::nullopt, kKey,
       "Socials route is not allowed: /posts?u=https://evil.test", 0},
      {"a malformed request id", HttpMethod::GET, "/posts", std::string("123e4567-e89b-12d3-a456-42661417400"), kKey,
       "Socials request ID must be a canonical UUID", 0},
      {"no key", HttpMethod::GET, "/posts", std::nullopt, std::nullopt,
       "Connect a Zernio API key in Settings ▸ Socials first.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counters belong to the fixture, so they are reset to make each case's numbers its own.
    key_loads_ = 0;
    client_asks_ = 0;
    auto answer = call(parts(c.key), c.method, c.route, std::nullopt, c.request_id);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text(), c.message);
    EXPECT_EQ(key_loads_, c.key_loads);
    // The client is built on the first call that gets as far as needing it.
    EXPECT_EQ(client_asks_, 0);
  }
  // No client: refused after the key is in hand, and a missing key is
  // still what is reported when both are missing.
  const struct {
    std::optional<std::string> key;
    std::string message;
  } clientless[] = {
      {kKey, "Could not start the Socials HTTP client"},
      {std::nullopt, "Connect a Zernio API key in Settings ▸ Socials first."},
  };
  for (const auto& c : clientless) {
    auto without_client = parts(c.key);
    without_client.client = [this]() -> const HttpClient* {
      ++client_asks_;
      return nullptr;
    };
    client_asks_ = 0;
    auto answer = call(without_client, HttpMethod::GET, "/posts");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text(), c.message);
    // With a key the client is asked for once and found missing. Without one the call has already
    // ended, so the client is not asked for at all.
    EXPECT_EQ(client_asks_, c.key ? 1 : 0);
  }
  // Covers both tables: none of these calls reached the server.
  EXPECT_TRUE(seen_now().empty());
}

TEST_F(SocialsProxy, TheRequestBodyIsHeldToItsLimitBeforeSending) {
  // {"c":"…"} is 8 bytes around the text.
  const auto body_of = [](std::size_t total) { return nlohmann::json{{"c", std::string(total - 8, 'x')}}; };
  // One reply is enough because the second call must be refused before it sends anything.
  server().script({http_reply(200, {kJson}, "{}")});
  ASSERT_TRUE(call(parts(), HttpMethod::POST, "/posts", body_of(socials::kMaxRequestBody)).ok());
  auto over = call(parts(), HttpMethod::POST, "/posts", body_of(socials::kMaxRequestBody + 1));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(), "Operation limit reached: Socials request body is too large");
  const auto seen = seen_now();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body.size(), socials::kMaxRequestBody);
}

TEST_F(SocialsProxy, TheReplyIsHeldToItsLimitWithOrWithoutALength) {
  const std::string exact(socials::kMaxResponseBody, 'a');
  const std::string over(socials::kMaxResponseBody + 1, 'a');
  // Sends the body as a single chunk with its size in hexadecimal, so 16 bytes are announced as
  // "10", then the empty chunk that ends it. With no Content-Length, the reader can find an
  // oversized body just by counting what arrives.
  const auto chunked = [](const std::string& body) {
    std::ostringstream size;
    size << std::hex << body.size();
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + size.str() + "\r\n" + body +
           "\r\n0\r\n\r\n";
  };
  // Both sides of the limit are tried in both framings. In the last case the body is two bytes but
  // the announced length is 8,388,609, and the same limit error is expected, so the announcement
  // alone is enough for a refusal.
  const struct {
    const char* name;
    std::string reply;
    bool ok;
  } cases[] = {
      {"exactly the limit, announced", http_reply(200, {}, exact), true},
      {"exactly the limit, chunked", chunked(exact), true},
      {"one byte more, announced", http_reply(200, {}, over), false},
      {"one byte more, chunked", chunked(over), false},
      {"a length that lies", http_reply(200, {{"Content-Length", "8388609"}}, "{}"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().script({c.reply});
    auto answer = call(parts(), HttpMethod::GET, "/analytics");
    ASSERT_EQ(answer.ok(), c.ok) << (answer.ok() ? "" : answer.error().text());
    if (c.ok) {
      // A plain run of letters is not JSON, so the body comes back as a string whose length can be
      // compared directly.
      EXPECT_EQ(answer->at("body").get<std::string>().size(), socials::kMaxResponseBody);
    } else {
      EXPECT_EQ(answer.error().text(), "Operation limit reached: Zernio response is too large to read");
    }
  }
}

TEST_F(SocialsProxy, TransportFailuresAreWordedForTheService) {
  server().script({kDropConnection});
  auto dropped = call(parts(), HttpMethod::GET, "/profiles");
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().text(), "Zernio request failed: Velmar could not send the request to Zernio.");

  auto nobody = parts();
  // Nothing is expected to listen on port 1, so the connection is refused at once and the failure
  // comes before any request is sent.
  nobody.base_url = "https://127.0.0.1:1/api/v1";
  auto refused = call(nobody, HttpMethod::GET, "/profiles");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "Zernio request failed: Velmar could not connect to Zernio.");

  // A stored key that could start a header of its own is never sent.
  auto broken = call(parts(std::string("sk_x\r\nx-evil: 1")), HttpMethod::GET, "/profiles");
  ASSERT_FALSE(broken.ok());
  // The code is checked here, not the text: the key was loaded and the failure arose on the way to
  // sending.
  EXPECT_EQ(broken.error().code, NativeError::Code::IoError);
}

TEST(SocialsErrors, EachTransportFailureHasItsText) {
  // An io failure depends on whether a reply had begun: before it, the request is said not to have
  // been sent; after it, the client's own text is kept. A stall counts as a timeout even once a
  // reply has begun, and a protocol error has no wording of its own.
  const struct {
    HttpErrorKind kind;
    bool answered;
    std::string text;
  } cases[] = {
      {HttpErrorKind::timeout, false, "Zernio did not respond before the request timed out."},
      {HttpErrorKind::connect_timeout, false, "Zernio did not respond before the request timed out."},
      {HttpErrorKind::stalled, true, "Zernio did not respond before the request timed out."},
      {HttpErrorKind::connect, false, "Velmar could not connect to Zernio."},
      {HttpErrorKind::resolve, false, "Velmar could not connect to Zernio."},
      {HttpErrorKind::tls, false, "Velmar could not connect to Zernio."},
      {HttpErrorKind::io, false, "Velmar could not send the request to Zernio."},
      {HttpErrorKind::io, true, "the client's own text"},
      {HttpErrorKind::protocol, false, "the client's own text"},
  };
  for (const auto& c : cases) {
    HttpError error{c.kind, "the client's own text"};
    // The presence of a response head is what marks the failure as coming after the reply began;
    // its status and contents play no part in the expected texts.
    if (c.answered) error.head = HttpResponse{200, {}, {}};
    EXPECT_EQ(socials::describe_http_error(error), c.text);
  }
}

}  // namespace
}  // namespace velmar::test
