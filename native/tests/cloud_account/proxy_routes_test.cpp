// The interface's request checks, before anything is sent: methods, route
// names and parameters against the tables, and the bodies by route.
#include "cloud_account/proxy_routes.hpp"

#include <gtest/gtest.h>

#include <array>

namespace velmar::cloud {
namespace {

const std::string kBase = "https://api.example.test";
const std::string kUuid = "0b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4";

// Folds a result into one line: method, URL and, if there is one, the body. A row that expects
// only "GET" and a URL therefore also proves that no body was attached.
std::string outcome(const Result<PreparedRequest, NativeError>& r) {
  if (!r) return r.error().to_json().dump();
  return std::string(method_name(r->method)) + " " + r->url + (r->body ? " " + std::string(r->body->view()) : "");
}

std::string invalid(const std::string& message) { return nlohmann::json{{"code", "invalid_argument"}, {"message", message}}.dump(); }

TEST(InterfaceRequests, MethodRouteAndParameterChecks) {
  const std::string not_allowed = invalid("Cloud route is not allowed");
  const std::string bad_conversation = invalid("Cloud route parameter conversationId is invalid");
  struct Row {
    std::string route, method;
    RouteParams params;
    std::string expected;
  };
  // An unknown route, a wrong method for a known one, and a missing or extra parameter share one
  // answer. Only a parameter that is expected but malformed is named. Method case is ignored, and
  // an unsupported method is repeated in the message only in the trace row, not in the overlong or
  // non-ASCII ones. The bad ids differ from a good one by capitals, a version digit of 1, or a dot
  // in place of a dash.
  const Row rows[] = {
      {"health", "get", {}, "GET https://api.example.test/v1/health"},
      {"health", "Get", {}, "GET https://api.example.test/v1/health"},
      {"health", "POST", {}, not_allowed},
      {"health", "GET", {{"ws", kUuid}}, not_allowed},
      {"nothing", "GET", {}, not_allowed},
      {"", "GET", {}, not_allowed},
      {"he.alth", "GET", {}, not_allowed},
      {std::string(65, 'h'), "GET", {}, not_allowed},
      {"health", "GETGETGET", {}, invalid("Unsupported cloud method")},
      {"health", "g\xc3\xa9t", {}, invalid("Unsupported cloud method")},
      {"health", "trace", {}, invalid("Unsupported cloud method: TRACE")},
      {"chat_history", "POST", {}, not_allowed},
      {"chat_history", "POST", {{"conversationId", "0B6F2C1E-3D4A-4B5C-8D6E-7F8091A2B3C4"}}, bad_conversation},
      {"chat_history", "POST", {{"conversationId", "0b6f2c1e-3d4a-1b5c-8d6e-7f8091a2b3c4"}}, bad_conversation},
      {"chat_history", "POST", {{"conversationId", "0b6f2c1e.3d4a-4b5c-8d6e-7f8091a2b3c4"}}, bad_conversation},
      {"chat_history", "POST", {{"conversationId", kUuid}, {"extra", kUuid}}, not_allowed},
  };
  for (const auto& row : rows) {
    // The chat history route takes an empty object; the others no body.
    const auto body = row.route == "chat_history" ? std::optional(nlohmann::json::object()) : std::nullopt;
    EXPECT_EQ(outcome(prepare_renderer_request(kBase, row.route, row.method, row.params, body)), row.expected)
        << row.route << " " << row.method;
  }
}

TEST(InterfaceRequests, TablesResolvePlaceholdersByKind) {
  // A small table of the test's own, with one route for each kind of placeholder. The odd route's
  // placeholder has no known kind, so it must refuse even a good UUID instead of copying the value
  // into the URL.
  const std::array<CloudRoute, 3> table = {{
      {"share", {"v1", "shares", "{share}"}, CloudMethod::GET, RouteAuth::Bearer, false},
      {"token", {"v1", "tokens", "{token}"}, CloudMethod::GET, RouteAuth::None, true},
      {"odd", {"v1", "{unknown}"}, CloudMethod::GET, RouteAuth::None, false},
  }};
  // The 32 symbols of Crockford's alphabet, which leaves out I, L, O and U. The refused token
  // below has the same length and differs only in its last character, an I.
  const std::string crockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  struct Row {
    std::string route, param, value;
    std::string expected;  // the URL, or the error's message
  };
  // The share and token rows try each other's format too, so a check that accepted either form for
  // both would fail.
  const Row rows[] = {
      {"share", "share", kUuid, kBase + "/v1/shares/" + kUuid},
      {"share", "share", crockford, "Cloud route parameter share is invalid"},
      {"token", "token", crockford, kBase + "/v1/tokens/" + crockford},
      {"token", "token", "0123456789ABCDEFGHJKMNPQRSTVWXYI", "Cloud route parameter token is invalid"},
      {"token", "token", kUuid, "Cloud route parameter token is invalid"},
      {"odd", "unknown", kUuid, "Cloud route parameter unknown is invalid"},
      {"odd", "unknown", "x", "Cloud route parameter unknown is invalid"},
  };
  for (const auto& row : rows) {
    auto r = resolve_route_from(table, kBase, row.route, CloudMethod::GET, {{row.param, row.value}});
    // Gives the URL on success and the message on refusal, so one expected string serves both
    // kinds of row.
    EXPECT_EQ(r ? r->url : r.error().message, row.expected) << row.route << " " << row.value;
  }
  auto token = resolve_route_from(table, kBase, "token", CloudMethod::GET, {{"token", crockford}});
  ASSERT_TRUE(token.ok());
  // The last flag of the table row has to reach the resolved route; the token row is the only one
  // that sets it.
  EXPECT_TRUE(token->single_attempt);
  EXPECT_EQ(token->auth, RouteAuth::None);
}

TEST(InterfaceRequests, ChatBodiesByRoute) {
  const std::string refused = invalid("Invalid community chat request");
  const RouteParams conversation{{"conversationId", kUuid}};
  struct Row {
    std::string route;
    std::optional<nlohmann::json> body;
    std::string expected_body;  // the body sent, "-" for none, or the refusal
  };
  // The limit of 4000 counts UTF-16 units, not bytes or characters. The 2000 astral characters
  // make 4000 units in 8000 bytes and pass; one more letter makes 4001 and is refused.
  const std::string long_text(4000, 'a');
  std::string astral;  // 2000 characters of two UTF-16 units each
  for (int i = 0; i < 2000; ++i) astral += "\xF0\x9F\x98\x80";
  // The text is sent with its outer spaces, yet one made only of whitespace is refused, the
  // ideographic space U+3000 included. The before value must be a whole number from 1 to
  // 9007199254740991, which is 2^53 - 1, the largest integer up to which a double holds each one
  // exactly.
  const Row rows[] = {
      {"chat_send", nlohmann::json{{"clientId", kUuid}, {"text", " hi "}}, R"({"clientId":")" + kUuid + R"(","text":" hi "})"},
      {"chat_send", nlohmann::json{{"clientId", kUuid}, {"text", long_text}}, ""},
      {"chat_send", nlohmann::json{{"clientId", kUuid}, {"text", long_text + "a"}}, refused},
      {"chat_send", nlohmann::json{{"clientId", kUuid}, {"text", astral}}, ""},
      {"chat_send", nlohmann::json{{"clientId", kUuid}, {"text", astral + "a"}}, refused},
      {"chat_send", nlohmann::json{{"clientId", kUuid}, {"text", " \t\xE3\x80\x80"}}, refused},
      {"chat_send", nlohmann::json{{"clientId", kUuid}}, refused},
      {"chat_send", nlohmann::json{{"clientId", "x"}, {"text", "hi"}}, refused},
      {"chat_send", nlohmann::json{{"clientId", kUuid}, {"text", "hi"}, {"more", 1}}, refused},
      {"chat_history", nlohmann::json::object(), "{}"},
      {"chat_history", nlohmann::json{{"before", 9007199254740991ull}}, R"({"before":9007199254740991})"},
      {"chat_history", nlohmann::json{{"before", 9007199254740992ull}}, refused},
      {"chat_history", nlohmann::json{{"before", 0}}, refused},
      {"chat_history", nlohmann::json{{"before", -1}}, refused},
      {"chat_history", nlohmann::json{{"before", 1.5}}, refused},
      {"chat_history", std::nullopt, refused},
  };
  for (const auto& row : rows) {
    auto r = prepare_renderer_request(kBase, row.route, "POST", conversation, row.body);
    const std::string got = r ? (r->body ? std::string(r->body->view()) : "-") : r.error().to_json().dump();
    // An empty expectation means only that the request is accepted, which spares the long texts
    // from being written out again.
    if (row.expected_body.empty()) {
      EXPECT_TRUE(r.ok()) << got;
    } else {
      EXPECT_EQ(got, row.expected_body) << (row.body ? row.body->dump().substr(0, 60) : "none");
    }
  }
  // The method is given in lower case here as well, and the route's flags must come through to the
  // prepared request.
  auto direct = prepare_renderer_request(kBase, "chat_direct", "post", {}, nlohmann::json{{"personId", kUuid}});
  ASSERT_TRUE(direct.ok());
  EXPECT_TRUE(direct->single_attempt);
  EXPECT_EQ(direct->auth, RouteAuth::BoundSession);
  // Even an empty object is refused for this GET, whereas the history route refuses a request
  // without one.
  EXPECT_EQ(outcome(prepare_renderer_request(kBase, "chat_bootstrap", "GET", {}, nlohmann::json::object())), refused);
  auto bootstrap = prepare_renderer_request(kBase, "chat_bootstrap", "GET", {}, std::nullopt);
  ASSERT_TRUE(bootstrap.ok());
  EXPECT_FALSE(bootstrap->body);
}

TEST(InterfaceRequests, BodySizeLimitAndSerialisation) {
  // {"a":"…"} is 8 bytes around the text.
  const auto sized = [](std::size_t total) { return nlohmann::json{{"a", std::string(total - 8, 'x')}}; };
  // The limit is inclusive: a body of exactly kMaxRequestBody bytes passes and one byte more is
  // refused.
  auto at_limit = prepare_renderer_request(kBase, "health", "GET", {}, sized(kMaxRequestBody));
  ASSERT_TRUE(at_limit.ok());
  EXPECT_EQ(at_limit->body->size(), kMaxRequestBody);
  auto over = prepare_renderer_request(kBase, "health", "GET", {}, sized(kMaxRequestBody + 1));
  ASSERT_FALSE(over.ok());
  // This error has its own shape, with the text under limit and no message field.
  EXPECT_EQ(over.error().to_json(), (nlohmann::json{{"code", "limit_reached"}, {"limit", "Cloud request body is too large"}}));
  // A lone 0xFF byte is not valid UTF-8, and nlohmann's dump throws on it by default, so the
  // failure has to come back as an error result.
  auto broken = prepare_renderer_request(kBase, "health", "GET", {}, nlohmann::json("\xff"));
  ASSERT_FALSE(broken.ok());
  // Only the start is compared, because the rest may carry the JSON library's own wording.
  EXPECT_TRUE(broken.error().message.starts_with("Unserialisable cloud request: ")) << broken.error().message;
}

}  // namespace
}  // namespace velmar::cloud
