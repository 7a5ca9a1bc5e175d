// The cloud proxy against the fake cloud service: the health route through
// cloud_request, chat routes refused, the bound path with a lease from the
// session installer (the refusal, the refresh, the second refusal), and a
// sign-out during a bound request.
#include "cloud_account/proxy.hpp"

#include <thread>

#include "account_fixture.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud/run_task.hpp"
#include "support/test_in_child.hpp"

namespace velmar::test {
namespace {

namespace asio = boost::asio;
using JsonResult = Result<nlohmann::json, NativeError>;

// The "ok " prefix keeps a value apart from an error whose JSON might look the same. A reply
// without a body holds a JSON null and so reads "ok null".
std::string text_of(const JsonResult& r) { return r ? "ok " + r->dump() : r.error().to_json().dump(); }

class ProxyTest : public AccountFixture {
 protected:
  std::string request(std::string route, std::string method, cloud::RouteParams params = {},
                      std::optional<nlohmann::json> body = std::nullopt) {
    auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
      co_return text_of(co_await cloud::cloud_request(*cloud_, route, method, params, body));
    });
    return got.value_or("the request did not end");
  }
  // A bound route, past the command's refusal of chat routes: the proxy's
  // own path for a bound-session request.
  std::string bound_request() {
    auto prepared = cloud::prepare_renderer_request(base(), "chat_bootstrap", "GET", {}, std::nullopt);
    EXPECT_TRUE(prepared.ok());
    auto shared = std::make_shared<const cloud::PreparedRequest>(std::move(prepared).value());
    auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
      co_return text_of(co_await cloud::execute_request(*cloud_, shared));
    });
    return got.value_or("the request did not end");
  }
  bool lifetime_ended() {
    return cloud_->tokens().state([](cloud::token::TokenState& s) { return s.lifetime->invalidated(); });
  }
};

// Matches text_of()'s bare error text, so a test expecting kDenied compares every field of the
// error as serialised, and a success, which starts with "ok ", cannot pass for it.
const std::string kDenied = cloud::auth_verifier::denied().to_json().dump();

TEST_F(ProxyTest, HealthGoesOutWithoutCredentials) {
  server().script({http_reply(200)});
  // The method goes in as "get" and is expected at the service as "GET", so it is put in capitals
  // on the way. The scripted 200 has no body, hence the null.
  EXPECT_EQ(request("health", "get"), "ok null");
  auto seen = seen_now();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/v1/health");
  // count() is used for the absent headers because operator[] on a map would insert the name it
  // was asked for.
  EXPECT_EQ(seen[0].headers.count("authorization"), 0u);
  EXPECT_EQ(seen[0].headers.count("velmar-session-binding"), 0u);
  EXPECT_EQ(seen[0].headers.count("accept"), 1u);
}

TEST_F(ProxyTest, RepliesOutsideSuccessAreNeverSuccess) {
  const auto could_not_complete =
      NativeError::io_message("Velmar Cloud request", std::nullopt, "Velmar Cloud could not complete the request.");
  struct Row {
    std::string reply;
    std::string expected;
  };
  const Row rows[] = {
      {http_reply(200, {{"Content-Type", "application/json"}}, R"({"ok":true})"), R"(ok {"ok":true})"},
      {http_reply(204), "ok null"},
      // A redirect is not followed, and its body is no answer.
      {http_reply(302, {{"Location", "https://elsewhere.example/"}}, R"({"ok":true})"),
       could_not_complete.to_json().dump()},
      {http_reply(404, {{"Content-Type", "application/json"}}, R"({"error":{"code":"not_found"}})"),
       NativeError::io_message("Velmar Cloud request", std::nullopt, "The requested cloud item was not found.")
           .to_json()
           .dump()},
  };
  for (const auto& row : rows) {
    server().script({row.reply});
    EXPECT_EQ(request("health", "GET"), row.expected) << row.reply.substr(0, 20);
  }
}

// The refusal goes by the "chat_" prefix and comes before the method, the route name and the
// parameters are judged: "TRACE", an unknown name and a path with ".." all get the same answer.
// "chat" without the underscore falls outside the prefix and gets the ordinary refusal of a route
// that is not allowed.
TEST_F(ProxyTest, EveryChatRouteIsRefusedBeforeAnythingElse) {
  const std::string refused = NativeError::invalid("Encrypted peer-to-peer chat is not available in this build").to_json().dump();
  const std::string uuid = "0b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4";
  EXPECT_EQ(request("chat_send", "POST", {{"conversationId", uuid}}, nlohmann::json{{"clientId", uuid}, {"text", "hi"}}),
            refused);
  for (const char* route : {"chat_", "chat_bootstrap", "chat_history", "chat_direct", "chat_unknown", "chat_x/../y"})
    EXPECT_EQ(request(route, "TRACE"), refused) << route;
  EXPECT_EQ(request("chat", "GET"), NativeError::invalid("Cloud route is not allowed").to_json().dump());
  EXPECT_TRUE(seen_now().empty());
}

TEST_F(ProxyTest, BoundRouteWithoutSessionIsRefusedUnsent) {
  // This build cannot obtain a lease.
  auto plain = make_state(nullptr);
  // bound_request() reads cloud_, so the state without an installer is swapped in for one call and
  // swapped back before the installer fills the fixture's own state.
  std::swap(plain, cloud_);
  EXPECT_EQ(bound_request(), cloud::auth_verifier::unavailable().to_json().dump());
  std::swap(plain, cloud_);
  // With a lifetime ended, not even a permit.
  installer_->install(cloud_->tokens(), 3);
  // A lease has just been installed, so denied instead of unavailable shows that the ended
  // lifetime decides here, not a missing lease.
  cloud_->tokens().lock_auth();
  EXPECT_EQ(bound_request(), kDenied);
  EXPECT_TRUE(seen_now().empty());
}

// A first 401 makes the proxy take a new lease and send the request once more; the caller sees
// just the second reply. The bearer moves from bearer-1 to bearer-2 while the session binding
// stays the same.
TEST_F(ProxyTest, RefusedSessionIsRefreshedOnce) {
  installer_->install(cloud_->tokens(), 3);
  server().script({http_reply(401, {{"Content-Type", "application/json"}}, R"({"error":{"code":"unauthenticated"}})"),
                   http_reply(200, {{"Content-Type", "application/json"}}, R"({"rooms":[]})")});
  EXPECT_EQ(bound_request(), R"(ok {"rooms":[]})");
  auto seen = seen_now();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].headers["authorization"], "Bearer bearer-1");
  EXPECT_EQ(seen[1].headers["authorization"], "Bearer bearer-2");
  for (auto& s : seen) EXPECT_EQ(s.headers["velmar-session-binding"], kBindingSecret);
  // A refusal that the refresh puts right must leave the session whole: the lifetime still running
  // and the credential still in the keyring.
  EXPECT_FALSE(lifetime_ended());
  EXPECT_EQ(secrets_->items.count(std::string(cloud_session::kCredentialAccount)), 1u);
}

TEST_F(ProxyTest, SecondRefusalEndsTheLifetimeAndClearsThatEpoch) {
  installer_->install(cloud_->tokens(), 3);
  const auto refusal = http_reply(401, {{"Content-Type", "application/json"}}, R"({"error":{"code":"unauthenticated"}})");
  server().script({refusal, refusal});
  const auto got = bound_request();
  // This text goes to the request that lost the session; the request after it gets kDenied.
  EXPECT_EQ(got, (nlohmann::json{{"code", "cloud_unauthenticated"}, {"message", "Your Velmar Cloud session has expired."}}).dump());
  EXPECT_TRUE(lifetime_ended());
  EXPECT_EQ(secrets_->items.count(std::string(cloud_session::kCredentialAccount)), 0u);
  // The session state is stored apart from the credential. The clear raises the epoch installed as
  // 3 to 4 and marks it revoked. ASSERT guards the reads through state that follow.
  auto state = cloud_session::decode_session_state(state_text());
  ASSERT_TRUE(state.ok());
  EXPECT_TRUE(state->production.revoked);
  EXPECT_EQ(state->production.epoch, 4u);
  // Nothing more goes out: the next request is refused at its permit.
  EXPECT_EQ(bound_request(), kDenied);
  EXPECT_EQ(seen_now().size(), 2u);
}

// The keyring throws while the second refusal clears the epoch: the clear's
// blocking task ends without an answer, and the request names the
// conditional clear with the failure's text. The throw leaves the store's
// process-wide lock poisoned, hence a child of its own.
TEST_F(ProxyTest, AClearWhoseTaskFailsNamesTheConditionalClear) {
  // The rest of the test runs in the child alone, so the poisoned lock cannot reach other tests in
  // this process.
  if (!in_own_child()) return;
  installer_->install(cloud_->tokens(), 3);
  const auto refusal = http_reply(401, {{"Content-Type", "application/json"}}, R"({"error":{"code":"unauthenticated"}})");
  server().script({refusal, refusal});
  secrets_->throw_on_remove = "the keyring went away";
  EXPECT_EQ(nlohmann::json::parse(bound_request()),
            (nlohmann::json{{"code", "io_error"},
                            {"operation", "Conditionally clear cloud credentials"},
                            {"path", nullptr},
                            {"message", "the keyring went away"}}));
  // The lifetime ends although the credential could not be removed, so a keyring failure does not
  // keep the session in use.
  EXPECT_TRUE(lifetime_ended());
}

TEST_F(ProxyTest, CredentialNoLongerMatchingTheLeaseStopsTheSend) {
  installer_->install(cloud_->tokens(), 3);
  // The lease in memory stays as installed and just the stored subject differs, so it takes a
  // comparison with the keyring before the send to catch this.
  auto record = credential_record();
  record["subject"] = "someone-else";
  secrets_->items[std::string(cloud_session::kCredentialAccount)] = record.dump();
  EXPECT_EQ(bound_request(), kDenied);
  EXPECT_TRUE(seen_now().empty());
}

TEST_F(ProxyTest, SignOutDuringABoundRequestEndsItAtOnce) {
  installer_->install(cloud_->tokens(), 3);
  server().script({kNeverAnswer});
  std::chrono::steady_clock::time_point signed_out;
  // Waits until the service has seen the request, so that the sign-out falls during the exchange
  // and not before the permit. After 10 s it signs out regardless, so a request that was never
  // sent does not leave the loop spinning.
  std::thread sign_out([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_now().empty() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    signed_out = std::chrono::steady_clock::now();
    cloud_->tokens().lock_auth();
  });
  std::chrono::steady_clock::time_point answered;
  auto prepared = cloud::prepare_renderer_request(base(), "chat_bootstrap", "GET", {}, std::nullopt);
  auto shared = std::make_shared<const cloud::PreparedRequest>(std::move(prepared).value());
  auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
    auto r = co_await cloud::execute_request(*cloud_, shared);
    // Taken inside the coroutine, straight after the reply, so the measured time leaves out
    // whatever run_task does to wind up.
    answered = std::chrono::steady_clock::now();
    co_return text_of(r);
  });
  // Joined before the ASSERT, which may return early: destroying a joinable thread ends the
  // process. The join also orders the thread's write of signed_out before the read of it below.
  sign_out.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, kDenied);
  // About 5 ms; the bound is far below the client's own 20 s.
  EXPECT_LT(answered - signed_out, std::chrono::seconds(2));
}

}  // namespace
}  // namespace velmar::test
