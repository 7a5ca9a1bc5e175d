/*
 * Pins the rules for cloud requests as tables of input and expected outcome, with no network
 * involved. One half covers what goes out: which credentials fit a route, which values may be sent
 * and which headers result. The other covers what comes back: retry delays, Retry-After values,
 * error bodies turned into a NativeError, and transport failures put into words. Responses are
 * built by the small helpers answer and with_code. Messages are compared in full, so a change of
 * wording in the rules needs the same change here.
 */
#include "cloud/request_rules.hpp"

#include <gtest/gtest.h>

namespace velmar::cloud {
namespace {

using Code = NativeError::Code;

// The base is 150 doubled n times, with the doubling capped at 8, and jitter adds up to half of
// it. For n = 8 that is 150 * 256 = 38400 plus 0 to 19200. The n inside the jitter is not capped,
// so n = 20 shares the base of n = 8 but adds 20 to the product, not 8.
TEST(CloudBackoff, DelaysStayWithinTheirWindowsAndFollowTheSeed) {
  struct Case {
    std::uint64_t seed;
    unsigned n;
    std::uint64_t expected;
  };
  // jitter = (seed * 6364136223846793005 + n) mod (base / 2 + 1), wrapping.
  const Case cases[] = {
      {0, 0, 150},             // jitter 0
      {0, 1, 301},             // jitter = 1 mod 151
      {1, 0, 150 + 6364136223846793005ull % 76},
      {1, 1, 300 + (6364136223846793005ull + 1) % 151},
      {~0ull, 0, 150 + (~0ull * 6364136223846793005ull) % 76},
      {12345, 8, 38400 + (12345ull * 6364136223846793005ull + 8) % 19201},
      {12345, 20, 38400 + (12345ull * 6364136223846793005ull + 20) % 19201},  // exponent capped at 8
  };
  for (const auto& c : cases) EXPECT_EQ(backoff_delay(c.seed, c.n), c.expected) << c.seed << " n=" << c.n;
  // The upper bounds are the base plus its half: 150 + 75 = 225 and 300 + 150 = 450. The
  // multiplication wraps on purpose in unsigned arithmetic, which turns the small loop counter
  // into seeds that differ in their high bits too.
  for (std::uint64_t seed = 0; seed < 2000; seed += 7) {
    EXPECT_GE(backoff_delay(seed * 0x9e3779b97f4a7c15ull, 0), 150u);
    EXPECT_LE(backoff_delay(seed * 0x9e3779b97f4a7c15ull, 0), 225u);
    EXPECT_GE(backoff_delay(seed * 0x9e3779b97f4a7c15ull, 1), 300u);
    EXPECT_LE(backoff_delay(seed * 0x9e3779b97f4a7c15ull, 1), 450u);
  }
}

// Accepts decimal digits with at most one leading plus, up to the largest 64-bit value; one more
// gives nullopt instead of wrapping or clamping. Spaces are not trimmed, and the date form of the
// header is not read.
TEST(CloudRetryAfter, ReadsOnlyPlainSecondCounts) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"12", 12},
      {"+7", 7},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},  // overflow
      {"-7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++7", std::nullopt},
      {"1.5", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"7\x01", std::nullopt},
      {"7\xc3\xa9", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_retry_after(text), expected) << text;

  // Names match in any letter case, so both entries are the same header. The first one decides
  // even though it cannot be read, and the 5 behind it is not used as a substitute.
  const HttpHeaders twice = {{"Retry-After", "date"}, {"retry-after", "5"}};
  EXPECT_EQ(retry_after_of(twice), std::nullopt) << "only the first header counts";
  EXPECT_EQ(retry_after_of({{"RETRY-AFTER", "5"}}), 5u);
}

RawResponse answer(std::uint16_t status, std::string body, std::optional<std::uint64_t> retry_after = std::nullopt) {
  // RawResponse is filled by position, in another order than this function's parameters.
  return RawResponse{retry_after, WipedText(std::move(body)), status};
}

// The code is inserted without escaping, so it must hold no quote or backslash. An argument of
// not_found gives {"error":{"code":"not_found"}}.
std::string with_code(const std::string& code) { return R"({"error":{"code":")" + code + R"("}})"; }

// A row applies only when status and code both match: not_found maps under 404 but falls back
// under 403, and rate_limited falls back under 430. The code is compared as written, so other
// letter case or an escape that decodes to the same text does not count. A repeated error or code
// key, text after the object, a non-string code or one outside the error object also leads to the
// fallback, never to a partial match.
TEST(CloudErrorTable, MapsEachRowAndFallsBackForEverythingElse) {
  const std::string kFallback = "Velmar Cloud could not complete the request.";
  struct Case {
    std::uint16_t status;
    std::string body;
    Code code;
    std::string message;
  };
  const Case cases[] = {
      {400, with_code("invalid_request"), Code::InvalidArgument, "Velmar Cloud rejected the request."},
      {400, with_code("invalid_grant"), Code::CloudUnauthenticated, "Your Velmar Cloud session has expired."},
      {401, with_code("unauthenticated"), Code::CloudUnauthenticated, "Your Velmar Cloud session has expired."},
      {403, with_code("forbidden"), Code::IoError, "Velmar Cloud did not allow this action."},
      {404, with_code("not_found"), Code::IoError, "The requested cloud item was not found."},
      {409, with_code("already_exists"), Code::CloudConflict, "The cloud document changed before this request completed."},
      {409, with_code("version_conflict"), Code::CloudConflict, "The cloud document changed before this request completed."},
      {410, with_code("object_missing"), Code::IoError, "The requested cloud content is unavailable."},
      {410, with_code("cursor_expired"), Code::IoError, "The requested cloud content is unavailable."},
      {412, with_code("precondition_failed"), Code::CloudConflict, "The cloud document changed before this request completed."},
      {415, with_code("unsupported_media_type"), Code::InvalidArgument, "Velmar Cloud rejected the request."},
      {428, with_code("precondition_required"), Code::InvalidArgument, "Velmar Cloud rejected the request."},
      {429, with_code("slow_down"), Code::CloudRateLimited, "Velmar Cloud is receiving too many requests. Try again shortly."},
      // Unknown keys at either level are ignored, whitespace around is fine.
      {401, R"( {"error":{"code":"unauthenticated","detail":"x"},"trace":[1,{"code":"no"}]} )", Code::CloudUnauthenticated,
       "Your Velmar Cloud session has expired."},
      // A pair outside the table, or a code that does not count.
      {401, with_code("UNAUTHENTICATED"), Code::IoError, kFallback},
      {401, "", Code::IoError, kFallback},
      {403, with_code("not_found"), Code::IoError, kFallback},
      {401, R"({"error":{"code":"\u0075nauthenticated"}})", Code::IoError, kFallback},  // escaped
      {401, R"({"error":{"code":"unauthenticated","code":"unauthenticated"}})", Code::IoError, kFallback},
      {401, R"({"error":{"code":"unauthenticated"},"error":{"code":"unauthenticated"}})", Code::IoError, kFallback},
      {401, R"({"error":{"code":"unauthenticated"}} x)", Code::IoError, kFallback},
      {401, R"({"error":{"code":1}})", Code::IoError, kFallback},
      {401, R"({"error":"unauthenticated"})", Code::IoError, kFallback},
      {401, R"({"code":"unauthenticated"})", Code::IoError, kFallback},
      {404, with_code(std::string(65, 'a')), Code::IoError, kFallback},
      {404, with_code(""), Code::IoError, kFallback},
      {430, with_code("rate_limited"), Code::IoError, kFallback},
      {500, with_code("invalid_request"), Code::IoError, kFallback},
      {503, "", Code::IoError, kFallback},
      {302, "", Code::IoError, kFallback},
  };
  for (const auto& c : cases) {
    const NativeError e = response_error(answer(c.status, c.body));
    EXPECT_EQ(e.code, c.code) << c.status << " " << c.body;
    EXPECT_EQ(e.message, c.message) << c.status << " " << c.body;
    // IoError is shared by table rows and the fallback, and both name the operation and leave the
    // path unset, as no file is involved.
    if (c.code == Code::IoError) {
      EXPECT_EQ(e.operation, "Velmar Cloud request");
      EXPECT_EQ(e.io_path, std::nullopt);
    }
  }
  // A 64-character code is read (and, being unknown, falls back).
  EXPECT_EQ(response_error(answer(404, with_code(std::string(64, 'a')))).message, kFallback);

  // 413 stands apart from the table because its text is carried in limit, not in message.
  const NativeError too_large = response_error(answer(413, with_code("too_large")));
  EXPECT_EQ(too_large.code, Code::LimitReached);
  EXPECT_EQ(too_large.limit, "The cloud request exceeded its size limit.");
}

// The value goes from the response into the error and on into its JSON as retryAfter. When the
// response had none it stays unset, so callers can tell no advice from a wait of 0.
TEST(CloudErrorTable, RateLimitCarriesTheRetryAfterOfTheResponse) {
  EXPECT_EQ(response_error(answer(429, with_code("rate_limited"), 12)).retry_after, 12u);
  EXPECT_EQ(response_error(answer(429, with_code("rate_limited"))).retry_after, std::nullopt);
  EXPECT_EQ(response_error(answer(429, with_code("rate_limited"), 12)).to_json()["retryAfter"], 12);
}

// An empty body becomes JSON null, and whitespace around a valid value is ignored. Text after a
// valid value turns the whole body into a string, so the part that would parse is not returned on
// its own.
TEST(CloudResponseBody, ParsesJsonOrFallsBackToText) {
  EXPECT_EQ(response_body(""), nlohmann::json(nullptr));
  EXPECT_EQ(response_body("  [1, 2]  "), nlohmann::json::array({1, 2}));
  // The byte ff is not valid UTF-8 and is replaced by U+FFFD, the three bytes ef bf bd. The
  // literals are split because A is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(response_body("\xff" "A"), nlohmann::json("\xef\xbf\xbd" "A"));
  EXPECT_EQ(response_body("{\"a\":1} trailing"), nlohmann::json("{\"a\":1} trailing"));
  const std::string deep(200, '[');
  EXPECT_TRUE(response_body(deep).is_string()) << "nesting past the bound stays text";
}

TEST(CloudResponseResult, OnlyTwoHundredsAreSuccesses) {
  // The nested braces make an object with the key ok, as nlohmann reads a list of pairs that start
  // with a string as an object.
  EXPECT_EQ(response_result(answer(200, R"({"ok":true})")).value(), nlohmann::json({{"ok", true}}));
  EXPECT_EQ(response_result(answer(204, "")).value(), nlohmann::json(nullptr));
  // The body is valid JSON without an error code, so the status alone makes these fail, and each
  // gets the fallback message. 101 and 399 lie on either side of the 2xx range.
  for (std::uint16_t status : {101, 301, 302, 304, 307, 308, 399, 404, 503}) {
    const auto result = response_result(answer(status, R"({"ok":true})"));
    ASSERT_FALSE(result.ok()) << status;
    EXPECT_EQ(result.error().message, "Velmar Cloud could not complete the request.") << status;
  }
}

// Compares names exactly, so the tests below also require that built requests use lower-case
// names. nullopt means the header was not sent, which differs from one sent with an empty value.
std::optional<std::string> header(const HttpRequest& request, const std::string& name) {
  for (const auto& h : request.headers) {
    if (h.name == name) return h.value;
  }
  return std::nullopt;
}

// A bound session sends both the bearer token and the binding, and a body brings its content type
// along. The body is copied out of prepared, not moved, because a retry builds its request from
// the same object.
TEST(CloudBuildRequest, SendsTheHeadersItsCredentialsCallFor) {
  PreparedRequest prepared{"https://cloud.example/v1/health", WipedText(R"({"a":1})"), false, RouteAuth::BoundSession,
                           CloudMethod::PATCH};
  auto built = build_http_request(prepared, RequestAuth::bound("tok-1", "bind-2"));
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built->method, "PATCH");
  EXPECT_EQ(built->url, prepared.url);
  // 32 MiB, that is 32 * 1024 * 1024 bytes.
  EXPECT_EQ(built->response_body_limit, 33554432u);
  EXPECT_EQ(header(*built, "accept"), "application/json");
  EXPECT_EQ(header(*built, "authorization"), "Bearer tok-1");
  EXPECT_EQ(header(*built, "velmar-session-binding"), "bind-2");
  EXPECT_EQ(header(*built, "content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(built->body, R"({"a":1})");
  EXPECT_EQ(prepared.body->view(), R"({"a":1})") << "the prepared body stays for the next attempt";

  // With no credentials and no body, the matching headers are left out altogether, not sent empty.
  PreparedRequest plain{"https://cloud.example/v1/health", std::nullopt, false, RouteAuth::None, CloudMethod::GET};
  auto none = build_http_request(plain, RequestAuth::none());
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(header(*none, "authorization"), std::nullopt);
  EXPECT_EQ(header(*none, "content-type"), std::nullopt);
  EXPECT_TRUE(none->body.empty());
}

// A kind of credential that differs from the route's is a mismatch, even when it carries more than
// the route asks for, as a bound session on a bearer route does. Values are judged by stricter
// rules for the token than for the binding: a space in the token is refused, while a tab in the
// binding passes. Line breaks in the binding are refused, since they would start a new header.
TEST(CloudBuildRequest, RefusesCredentialsThatDoNotFitOrCannotBeSent) {
  const std::string kMismatch = "Cloud request authentication does not match its route.";
  const std::string kUnverified = "Velmar could not verify this cloud session.";
  auto route = [](RouteAuth auth) {
    return PreparedRequest{"https://cloud.example/x", std::nullopt, false, auth, CloudMethod::GET};
  };
  // One byte over and exactly at the longest accepted token, so the pair pins the limit from both
  // sides.
  const std::string long_token(16385, 'a');
  const std::string longest_token(16384, 'a');
  struct Case {
    RouteAuth route;
    RequestAuth auth;
    std::optional<std::string> error;  // none: accepted
  };
  const Case cases[] = {
      {RouteAuth::None, RequestAuth::with_bearer("t"), kMismatch},
      {RouteAuth::Bearer, RequestAuth::none(), kMismatch},
      {RouteAuth::Bearer, RequestAuth::bound("t", "b"), kMismatch},
      {RouteAuth::BoundSession, RequestAuth::with_bearer("t"), kMismatch},
      {RouteAuth::Bearer, RequestAuth::with_bearer(long_token), kUnverified},
      {RouteAuth::Bearer, RequestAuth::with_bearer(longest_token), std::nullopt},
      {RouteAuth::Bearer, RequestAuth::with_bearer(""), kUnverified},
      {RouteAuth::Bearer, RequestAuth::with_bearer("a b"), kUnverified},
      {RouteAuth::Bearer, RequestAuth::with_bearer("a\x7f"), kUnverified},
      {RouteAuth::Bearer, RequestAuth::with_bearer("caf\xc3\xa9"), kUnverified},
      {RouteAuth::BoundSession, RequestAuth::bound("t", "b\r\nx: y"), kUnverified},
      {RouteAuth::BoundSession, RequestAuth::bound("t", "b\x7f"), kUnverified},
      {RouteAuth::BoundSession, RequestAuth::bound("t", "b\tc"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto built = build_http_request(route(c.route), c.auth);
    if (!c.error) {
      EXPECT_TRUE(built.ok()) << c.auth.bearer.size();
      continue;
    }
    // ASSERT keeps error() from being called on a success. The message shows at most 8 characters,
    // as one token is over 16000 long.
    ASSERT_FALSE(built.ok()) << c.auth.bearer.substr(0, 8);
    EXPECT_EQ(built.error().message, *c.error);
    // The code follows from the text: a mismatch is the caller's InvalidArgument, while a value
    // that cannot be sent counts as an unauthenticated session.
    EXPECT_EQ(built.error().code, *c.error == kMismatch ? Code::InvalidArgument : Code::CloudUnauthenticated);
  }
}

// Both timeouts share one text, and name lookup and TLS failures read like a refused connection.
// The error's own detail must not show up in the text, which the full comparison checks.
TEST(CloudTransportErrors, DescribeTimeoutsConnectionsAndTheRest) {
  const std::pair<HttpErrorKind, std::string> cases[] = {
      {HttpErrorKind::connect_timeout, "Velmar Cloud did not respond before the request timed out."},
      {HttpErrorKind::timeout, "Velmar Cloud did not respond before the request timed out."},
      {HttpErrorKind::connect, "Velmar could not connect to Velmar Cloud."},
      {HttpErrorKind::resolve, "Velmar could not connect to Velmar Cloud."},
      {HttpErrorKind::tls, "Velmar could not connect to Velmar Cloud."},
      {HttpErrorKind::io, "Velmar could not send the cloud request."},
      {HttpErrorKind::protocol, "Velmar could not send the cloud request."},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(describe_transport_error(HttpError{kind, "detail"}), text);
}

}  // namespace
}  // namespace velmar::cloud
