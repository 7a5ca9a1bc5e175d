// What the community proxy lets through: its two methods, its five routes
// with their id rule and query rule, and each call's time limit.
#include <gtest/gtest.h>

#include "skool/routes.hpp"

namespace velmar::skool {
namespace {

constexpr const char* kBase = "https://api.skool.test";

TEST(SkoolMethods, TwoMethodsInAnyCaseAndTheRestNamedUpperCased) {
  const struct {
    const char* text;
    std::optional<HttpMethod> method;
  } cases[] = {
      {"get", HttpMethod::GET}, {"Post", HttpMethod::POST}, {"GET", HttpMethod::GET},
      {"PUT", std::nullopt},    {"patch", std::nullopt},    {"", std::nullopt},
      {"G\xc3\xa9T", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_method(c.text);
    ASSERT_EQ(parsed.ok(), c.method.has_value());
    if (c.method) {
      EXPECT_EQ(*parsed, *c.method);
    } else {
      std::string upper = c.text;
      for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      EXPECT_EQ(parsed.error().text(), "Unsupported Skool method: " + upper);
    }
  }
}

TEST(SkoolRoutes, OnlyTheFiveCallsWithWellFormedSegmentsAndQueries) {
  const std::string id64(64, 'a');
  // The route's own limit binds before the query's: "/self?" and 506 bytes is 512.
  const std::string longest_query = "x=" + std::string(504, 'b');
  const struct {
    HttpMethod method;
    std::string route;
    bool allowed;
  } cases[] = {
      {HttpMethod::GET, "/self", true},
      {HttpMethod::GET, "/groups/my-community_1", true},
      {HttpMethod::GET, "/labels/abc", true},
      {HttpMethod::POST, "/files", true},
      {HttpMethod::POST, "/posts?follow=true", true},
      {HttpMethod::POST, "/posts/", true},
      {HttpMethod::GET, "/groups/" + id64, true},
      {HttpMethod::GET, "/groups/" + id64 + "a", false},
      {HttpMethod::GET, "/groups/a.b", false},
      {HttpMethod::POST, "/groups/x", false},
      {HttpMethod::GET, "/posts", false},
      {HttpMethod::POST, "/self", false},
      {HttpMethod::GET, "/groups", false},
      {HttpMethod::GET, "/groups/a/b", false},
      {HttpMethod::POST, "//posts", false},
      {HttpMethod::GET, "/groups//x", false},
      {HttpMethod::GET, "/groups/%41", false},
      {HttpMethod::GET, "/groups/..", false},
      {HttpMethod::GET, "/groups/.", false},
      {HttpMethod::GET, "/", false},
      {HttpMethod::GET, "", false},
      {HttpMethod::GET, "self", false},
      {HttpMethod::GET, "/self?x=1&y=a,b", true},
      {HttpMethod::GET, "/self?x=<", false},
      {HttpMethod::GET, "/self?q=a b", false},
      {HttpMethod::GET, "/self?", true},
      {HttpMethod::GET, "/self?" + longest_query, true},
      {HttpMethod::GET, "/self?" + longest_query + "c", false},
      {HttpMethod::GET, "/self?u=https://evil.test", false},
      {HttpMethod::GET, "/self/https://evil.test", false},
      {HttpMethod::GET, std::string("/self\0", 6), false},
      {HttpMethod::GET, "/SELF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(method_name(c.method) + std::string(" ") + c.route);
    auto url = resolve_route(kBase, c.route, c.method);
    ASSERT_EQ(url.ok(), c.allowed) << (url.ok() ? *url : url.error().text());
    if (c.allowed) {
      // The path exactly as given, trailing slashes and query kept.
      EXPECT_EQ(*url, kBase + c.route);
    } else {
      EXPECT_EQ(url.error().text(), "Skool route is not allowed: " + c.route);
    }
  }
}

TEST(SkoolRoutes, ANewPostHasThreeMinutesAndEveryOtherCallOne) {
  const struct {
    HttpMethod method;
    const char* route;
    long seconds;
  } cases[] = {
      {HttpMethod::POST, "/posts", 180}, {HttpMethod::POST, "/posts/", 180},     {HttpMethod::POST, "/posts//", 180},
      {HttpMethod::POST, "/files", 60},  {HttpMethod::POST, "/posts?x=1", 60}, {HttpMethod::GET, "/self", 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    EXPECT_EQ(request_timeout(c.method, c.route).count(), c.seconds);
  }
}

}  // namespace
}  // namespace velmar::skool
