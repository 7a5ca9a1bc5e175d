/*
 * Checks how cloud routes are resolved and how HTTP answers are sorted into accepted JSON or a
 * kind of failure, over real TLS connections to the suite's fake server. In the table test each
 * scripted reply passes through NativeHttp::execute and then read_json, so a row covers both
 * steps. Rows written as raw strings set their own framing, and some promise more bytes than they
 * send. The fixture empties the script and notes the request count before each test, so the last
 * test can count its own traffic alone.
 */
#include "cloud/auth_wire.hpp"

#include "cloud/cloud_fixture.hpp"
#include "cloud/run_task.hpp"

namespace velmar::test {
namespace {

using cloud::auth_wire::NativeHttp;
using cloud::auth_wire::ReadFailure;
using cloud::auth_wire::WireResponse;

constexpr std::uint64_t kLimit = 6144;
const std::pair<std::string, std::string> kJson = {"Content-Type", "application/json; charset=utf-8"};

// The last path segment of the base is replaced unless a slash follows it: /api/ stays in the
// result, /api does not. Query and fragment are dropped and the scheme keeps its spelling. A base
// that is not https, names no host or is not absolute gives nullopt.
TEST(AuthWireRules, RoutesResolveAgainstTheBaseByReference) {
  const struct {
    std::string base;
    std::optional<std::string> resolved;
  } cases[] = {
      {"https://cloud.example/api/", "https://cloud.example/api/v1/chat/companies"},
      {"https://cloud.example/api", "https://cloud.example/v1/chat/companies"},
      {"https://cloud.example", "https://cloud.example/v1/chat/companies"},
      {"https://cloud.example:8443/a/b/?q=1#f", "https://cloud.example:8443/a/b/v1/chat/companies"},
      {"HTTPS://cloud.example/", "HTTPS://cloud.example/v1/chat/companies"},
      {"http://cloud.example/", std::nullopt},
      {"https:///api/", std::nullopt},
      {"cloud.example/api/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::auth_wire::resolve_route(c.base, "v1/chat/companies"), c.resolved) << c.base;
}

class AuthWire : public CloudFixture {
 protected:
  // A failed or absent answer from execute becomes Transport here, so Refused and ClientError can
  // only come from read_json.
  Result<cloud::WipedText, ReadFailure> fetch_json(const std::string& reply) {
    server().script({reply});
    // Declared before wire, which takes its address, so that the client is destroyed after it.
    const HttpClient client = http();
    NativeHttp wire(&client);
    HttpRequest request{"GET", server().url("/v1/auth/sessions"), {}, "", kLimit};
    auto answer = run_task<Result<WireResponse, NativeError>>([&] { return wire.execute(request); });
    if (!answer || !answer->ok()) return fail(ReadFailure::Transport);
    return cloud::auth_wire::read_json(std::move(*answer).value(), kLimit);
  }
};

// The rows fix an order of checks: a 401 is ClientError despite a missing type or a huge declared
// length, and a cut text/html reply is Refused where the same cut under application/json is
// Transport. Acceptance does not mean the text was parsed, since 6144 spaces pass. The chunk size
// 1801 is hexadecimal for 6145, one byte past kLimit.
TEST_F(AuthWire, AcceptsOnlyBoundedJsonFromAPlainOk) {
  struct Case {
    std::string name;
    std::string reply;
    std::optional<ReadFailure> failure;  // none: accepted
  };
  const std::string ten = R"({"a":1234})";
  const Case cases[] = {
      {"json with charset", http_reply(200, {kJson}, ten), std::nullopt},
      {"capital letters", http_reply(200, {{"Content-Type", " APPLICATION/JSON "}}, ten), std::nullopt},
      {"problem details", http_reply(200, {{"Content-Type", "application/problem+json"}}, ten), ReadFailure::Refused},
      {"no content type", http_reply(200, {}, ten), ReadFailure::Refused},
      {"204", http_reply(204, {kJson}), ReadFailure::Refused},
      {"201", http_reply(201, {kJson}, ten), ReadFailure::Refused},
      {"302", http_reply(302, {kJson, {"Location", "https://elsewhere.example/"}}, ten), ReadFailure::Refused},
      {"503", http_reply(503, {kJson}, ten), ReadFailure::Refused},
      {"401", http_reply(401, {}, ten), ReadFailure::ClientError},
      {"429", http_reply(429, {{"Content-Type", "text/plain"}}, ten), ReadFailure::ClientError},
      {"empty body", http_reply(200, {kJson}), ReadFailure::Refused},
      {"exactly the limit", http_reply(200, {kJson}, std::string(kLimit, ' ')), std::nullopt},
      {"declared past the limit",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 6145\r\n\r\n{}", ReadFailure::Refused},
      {"chunked past the limit",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n1801\r\n" +
           std::string(kLimit + 1, ' ') + "\r\n0\r\n\r\n",
       ReadFailure::Refused},
      {"401 declared past the limit", "HTTP/1.1 401 No\r\nContent-Length: 9999999\r\n\r\n", ReadFailure::ClientError},
      {"cut mid-body", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\":",
       ReadFailure::Transport},
      {"cut mid-body, wrong type", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n<p>",
       ReadFailure::Refused},
  };
  for (const auto& c : cases) {
    auto out = fetch_json(c.reply);
    if (!c.failure) {
      // ASSERT rather than EXPECT, because the next line dereferences out.
      ASSERT_TRUE(out.ok()) << c.name;
      EXPECT_FALSE(out->empty()) << c.name;
      continue;
    }
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error(), *c.failure) << c.name;
  }
}

// A 500 is still an answer, so execute returns it as a value and leaves the verdict to its caller.
// A connection that cannot be made becomes a NativeError.
TEST_F(AuthWire, ExecuteWordsAnUnreachableHostAndReturnsEveryStatus) {
  server().script({http_reply(500, {}, "x")});
  const HttpClient client = http();
  NativeHttp wire(&client);
  HttpRequest request{"GET", server().url("/v1/auth/sessions"), {}, "", kLimit};
  auto answer = run_task<Result<WireResponse, NativeError>>([&] { return wire.execute(request); });
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ((*answer)->status, 500u);

  HttpRequest nowhere{"GET", "https://127.0.0.1:1/v1/auth/sessions", {}, "", kLimit};
  auto unreachable = run_task<Result<WireResponse, NativeError>>([&] { return wire.execute(nowhere); });
  ASSERT_TRUE(unreachable && !unreachable->ok());
  EXPECT_EQ(unreachable->error().code, NativeError::Code::CloudUnauthenticated);
  EXPECT_EQ(unreachable->error().message, "Account verification is unavailable. Try again later.");
  // The one entry is the first request, as the second went to another port. A retry of the 500
  // would be recorded too, because the fake goes on answering once its script is empty.
  EXPECT_EQ(seen_now().size(), 1u) << "sent once, no retries";
}

}  // namespace
}  // namespace velmar::test
