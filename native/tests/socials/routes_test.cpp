/*
 * Checks the rules that bound a posting call before it is sent: method name, route, query text,
 * request id and time limit. Each test feeds a table of inputs to one function directly, with no
 * fixture or service, so no row depends on another. Refusals are compared by their whole text,
 * since the page is shown the same words when a command refuses a method or a route.
 */
#include "socials/routes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmar::socials {
namespace {

constexpr const char* kBase = "https://api.example.test/api/v1";
const std::string kId = "0123456789abcdefABCDEF01";  // 24 hexadecimal digits, mixed case

TEST(SocialsMethods, AreTakenInAnyCaseAndNamedUpperCaseWhenRefused) {
  const struct {
    std::string given;
    // No value means the name must be refused, and only then is the message compared.
    std::optional<HttpMethod> method;
    std::string message;
  } cases[] = {
      {"get", HttpMethod::GET, ""},       {"Post", HttpMethod::POST, ""}, {"PUT", HttpMethod::PUT, ""},
      {"delete", HttpMethod::DELETE, ""}, {"patch", std::nullopt, "Unsupported Socials method: PATCH"},
      {"HEAD", std::nullopt, "Unsupported Socials method: HEAD"}, {"", std::nullopt, "Unsupported Socials method: "},
  };
  for (const auto& c : cases) {
    auto parsed = parse_method(c.given);
    if (c.method) {
      // A fatal check, because the next line dereferences the result and an error holds no method.
      ASSERT_TRUE(parsed.ok()) << c.given;
      EXPECT_EQ(*parsed, *c.method);
    } else {
      ASSERT_FALSE(parsed.ok()) << c.given;
      // The refused name is echoed in upper case, so "patch" gives PATCH, and an empty name leaves
      // the message ending in the space after its colon.
      EXPECT_EQ(parsed.error().text(), c.message);
    }
  }
}

TEST(SocialsRoutes, OnlyTheListedRoutesAndMethodsResolve) {
  using M = HttpMethod;
  // A path counts only together with its method: /accounts resolves for GET but not for POST. The
  // prefix "/posts?" takes 7 bytes, so 505 more make exactly 512 and 506 make 513. Ids of 23 and
  // 25 digits are refused as well as a 24-character one ending in g. The NUL row passes its
  // length, 7, because a plain literal would end at the NUL and become the allowed "/posts".
  const struct {
    std::string route;
    M method;
    bool allowed;
  } cases[] = {
      {"/posts", M::GET, true}, {"/posts", M::POST, true}, {"/posts", M::PUT, false}, {"/posts", M::DELETE, false},
      // Trailing slashes are ignored for matching.
      {"/posts/", M::GET, true}, {"/posts//", M::GET, true},
      {"/posts?follow=true", M::GET, true}, {"/posts?", M::GET, true},
      {"/posts?a=<", M::GET, false}, {"/posts?a b", M::GET, false}, {"/posts?next=https://x", M::GET, false},
      // 512 bytes in all is the longest route.
      {"/posts?" + std::string(505, 'a'), M::GET, true}, {"/posts?" + std::string(506, 'a'), M::GET, false},
      {"/posts/abc", M::GET, false}, {"/posts/abc", M::PUT, false}, {"/posts/abc", M::DELETE, false},
      {"/posts/" + kId, M::GET, true}, {"/posts/" + kId, M::PUT, true}, {"/posts/" + kId, M::DELETE, true},
      {"/posts/" + kId, M::POST, false}, {"/posts/" + kId + "/", M::PUT, true},
      {"/posts/" + kId.substr(1), M::GET, false}, {"/posts/" + kId + "0", M::GET, false},
      {"/posts/0123456789abcdefABCDEF0g", M::GET, false},
      {"/posts/" + kId + "/retry", M::POST, true}, {"/posts/" + kId + "/retry", M::GET, false},
      {"/posts/" + kId + "/unpublish", M::POST, true}, {"/posts/" + kId + "/unpublish/x", M::POST, false},
      {"/accounts", M::GET, true}, {"/accounts", M::POST, false}, {"/profiles", M::GET, true},
      {"/analytics", M::GET, true}, {"/media/presign", M::POST, true}, {"/media/presign", M::GET, false},
      {"/media", M::POST, false}, {"/tools/validate/post", M::POST, true}, {"/tools/validate", M::POST, false},
      {"/connect/youtube", M::GET, true}, {"/connect/googlebusiness", M::GET, true},
      {"/connect/YouTube", M::GET, false}, {"/connect/myspace", M::GET, false}, {"/connect/youtube", M::POST, false},
      // Forms that must never reach another host or path.
      {"//posts", M::GET, false}, {"/posts/./", M::GET, false}, {"/posts/../accounts", M::GET, false},
      {"/posts/%2e%2e", M::GET, false}, {"/po%73ts", M::GET, false}, {std::string("/posts\0", 7), M::GET, false},
      {"/" + std::string(512, 'a'), M::GET, false}, {"", M::GET, false}, {"posts", M::GET, false},
      {"/", M::GET, false}, {"/posts//x", M::GET, false}, {"/Posts", M::GET, false},
  };
  for (const auto& c : cases) {
    auto url = resolve_route(kBase, c.route, c.method);
    EXPECT_EQ(url.ok(), c.allowed) << method_name(c.method) << " " << c.route;
    if (url.ok()) {
      // The route is appended as given: the trailing slashes ignored for matching stay in the
      // address, so "/posts//" ends the URL as "/posts//".
      EXPECT_EQ(*url, kBase + c.route);
    } else {
      EXPECT_EQ(url.error().text(), "Socials route is not allowed: " + c.route);
    }
  }
}

TEST(SocialsRoutes, TheQueryRuleHasItsLengthAndCharacters) {
  EXPECT_TRUE(query_is_safe(""));
  EXPECT_TRUE(query_is_safe("a-_.~=&%:+,Z9"));
  EXPECT_TRUE(query_is_safe(std::string(512, 'q')));
  EXPECT_FALSE(query_is_safe(std::string(513, 'q')));
  // The accented letter is given as its two UTF-8 bytes, so text outside ASCII is refused too.
  for (const char* bad : {"a b", "a<b", "a/b", "a?b", "a#b", "a\"b", "caf\xc3\xa9", "a;b", "a\tb"})
    EXPECT_FALSE(query_is_safe(bad)) << bad;
}

// Length alone is not enough: the row starting "123e4567e-89b" has the right 36 characters, but
// its first hyphen stands one place late.
TEST(SocialsRequestIds, MustBeCanonicalUuidsOfEitherCase) {
  const struct {
    std::string id;
    bool good;
  } cases[] = {
      {"123e4567-e89b-12d3-a456-426614174000", true},
      {"123E4567-E89B-12D3-A456-426614174000", true},
      {"00000000-0000-0000-0000-000000000000", true},  // version and variant are not checked
      {"123e4567-e89b-12d3-a456-42661417400", false},
      {"123e4567e-89b-12d3-a456-426614174000", false},
      {"123e4567-e89b-12d3-a456-4266141740000", false},
      {"123e4567-e89b-12d3-a456-42661417400g", false},
      {"{23e4567-e89b-12d3-a456-426614174000", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_canonical_request_id(c.id), c.good) << c.id;
}

TEST(SocialsTimeouts, OnlyPublishingCallsGetTheLongLimit) {
  using M = HttpMethod;
  const auto publish = nlohmann::json::parse(R"({"publishNow":true,"content":"x"})");
  const auto later = nlohmann::json::parse(R"({"publishNow":false})");
  const auto text_true = nlohmann::json::parse(R"({"publishNow":"true"})");
  const auto missing = nlohmann::json::parse(R"({"content":"x"})");
  // The flag sits inside an array element, so the body itself is not an object and must count as
  // not publishing.
  const auto list = nlohmann::json::parse(R"([{"publishNow":true}])");
  const struct {
    M method;
    std::string route;
    // A pointer, so that a call without a body can be told from one whose body lacks the flag.
    const nlohmann::json* body;
    long seconds;
  } cases[] = {
      {M::POST, "/posts", &publish, 180},
      {M::POST, "/posts/", &publish, 180},
      {M::POST, "/posts?x=1", &publish, 180},
      {M::POST, "/posts", &later, 60},
      {M::POST, "/posts", &text_true, 60},
      {M::POST, "/posts", &missing, 60},
      {M::POST, "/posts", &list, 60},
      {M::POST, "/posts", nullptr, 60},
      {M::POST, "/posts/" + kId + "/retry", &publish, 60},
      {M::PUT, "/posts/" + kId, &publish, 180},
      {M::PUT, "/posts/" + kId + "/", &publish, 180},
      {M::PUT, "/posts/" + kId, &later, 60},
      {M::PUT, "/posts", &publish, 60},
      {M::GET, "/posts", &publish, 60},
  };
  // The long limit needs a POST to /posts or a PUT to one post, plus a publishNow that is the
  // boolean true; the text "true" gives 60. PUT on bare /posts gets 60 here although the route
  // table refuses it, so the limit says nothing about permission.
  for (const auto& c : cases)
    EXPECT_EQ(api_request_timeout(c.method, c.route, c.body).count(), c.seconds) << method_name(c.method) << " " << c.route;
}

}  // namespace
}  // namespace velmar::socials
