// The session client against the fake cloud service: the headers it sends
// and the control-byte rule, every refusal of the list's reply check, the
// 4xx and other failures, a sign-out while a list is in flight, the
// server logout's rules and two-second bound, and the account screen's
// signed-in state held to the list.
#include "cloud_account/session_client.hpp"

#include <thread>

#include "account_fixture.hpp"
#include "catalogue/handler_table.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud/run_task.hpp"
#include "cloud_account/account_commands.hpp"
#include "support/states_only_context.hpp"

namespace velmar::test::sessions {
namespace {

namespace asio = boost::asio;
using cloud::auth_sessions::SessionClient;

// The tests keep two answers apart: denied when the session or the list itself is refused,
// unavailable when the exchange gave no usable reply.
const std::string kDenied = cloud::auth_verifier::denied().to_json().dump();
const std::string kUnavailable = cloud::auth_verifier::unavailable().to_json().dump();
const std::string kUser = credential_record()["userId"];
const std::pair<std::string, std::string> kJson = {"Content-Type", "application/json"};

// Puts n in hex into the first group of an otherwise fixed version 4 id: id(11) is
// 0000000b-0000-4000-8000-000000000000. Its 36 characters and the terminator fit in the 40 bytes.
std::string id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-000000000000", n);
  return text;
}

Json row(const std::string& session, bool current, bool revoked = false) {
  return Json{{"id", session}, {"revoked", revoked}, {"current", current}};
}

// The default user is the one in the stored credential, so a list passes the user comparison
// unless a test names another.
Json list_of(std::vector<Json> rows, std::string user = kUser) {
  return Json{{"userId", std::move(user)}, {"sessions", std::move(rows)}};
}

// Numbers the ids from 1 and makes the first row current, which meets the reply rules for counts
// of 1 to 10; rows(11) breaks the limit on rows and nothing else.
std::vector<Json> rows(int count) {
  std::vector<Json> out;
  for (int i = 0; i < count; ++i) out.push_back(row(id(i + 1), i == 0));
  return out;
}

class SessionClientTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    cloud_ = make_state(installer_, account_protocol());
  }
  // Hands out a handle of its own, which a test can keep past lock_auth() and give to logout().
  cloud::token::LeaseHandle lease() {
    return cloud_->tokens().state([](cloud::token::TokenState& s) { return s.lease; });
  }
  std::shared_ptr<const SessionClient> client() {
    auto made = SessionClient::configured(*cloud_);
    EXPECT_TRUE(made.ok());
    return made ? *made : nullptr;
  }
  std::string list() {
    auto held = lease();
    auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
      // The client made here is a temporary, yet it lives through the co_await: temporaries last
      // to the end of the full expression, and a coroutine keeps them in its frame.
      auto r = co_await client()->list(*cloud_, held);
      co_return r ? "ok " + cloud::auth_sessions::sessions_json(*r).dump() : r.error().to_json().dump();
    });
    return got.value_or("the list did not end");
  }
  std::string list_answering(const std::string& body) {
    server().script({http_reply(200, {kJson}, body)});
    return list();
  }
  std::string logout(cloud::token::LeaseHandle held) {
    auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
      auto r = co_await client()->logout(held);
      co_return r ? "ok" : r.error().to_json().dump();
    });
    return got.value_or("the logout did not end");
  }
};

TEST_F(SessionClientTest, UnconfiguredProtocolIsUnavailable) {
  auto plain = make_state(installer_);
  auto made = SessionClient::configured(*plain);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().to_json().dump(), kUnavailable);
}

TEST_F(SessionClientTest, ListSendsTheBoundHeadersInOrderAndPassesTheRowsOn) {
  installer_->install(cloud_->tokens(), 3);
  // A revoked row stands first and the current one second, so the test would catch a client that
  // sorted the rows, dropped revoked ones or took the first as current.
  const Json body = list_of({row(id(1), false, true), row(id(2), true)});
  EXPECT_EQ(list_answering(body.dump()),
            "ok " + Json::array({row(id(1), false, true), row(id(2), true)}).dump());
  auto seen = seen_now();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/v1/auth/sessions");
  EXPECT_EQ(seen[0].headers["accept"], "application/json");
  EXPECT_EQ(seen[0].headers["authorization"], "Bearer bearer-1");
  EXPECT_EQ(seen[0].headers["velmar-session-binding"], kBindingSecret);
  EXPECT_TRUE(seen[0].body.empty());
}

TEST_F(SessionClientTest, ReplyCheckRefusesEveryBrokenRule) {
  installer_->install(cloud_->tokens(), 3);
  // Three copies of id(2), each with one character changed: position 0 becomes an upper-case
  // digit, position 14 is the version (4 becomes 1) and position 19 the variant (8 becomes c).
  std::string upper = id(2);
  upper[0] = 'A';
  std::string version = id(2);
  version[14] = '1';
  std::string variant = id(2);
  variant[19] = 'c';
  Json extra_row = row(id(1), true);
  extra_row["device"] = "x";
  Json missing_revoked = row(id(1), true);
  missing_revoked.erase("revoked");
  Json extra_key = list_of(rows(1));
  extra_key["more"] = 1;
  std::string user_case = kUser;
  user_case[1] = 'B';
  const struct {
    const char* what;
    std::string body;
  } refused[] = {
      {"no rows", list_of({}).dump()},
      {"eleven rows", list_of(rows(11)).dump()},
      {"user differing in case", list_of(rows(1), user_case).dump()},
      {"upper-case id", list_of({row(id(1), true), row(upper, false)}).dump()},
      {"version digit", list_of({row(id(1), true), row(version, false)}).dump()},
      {"variant c", list_of({row(id(1), true), row(variant, false)}).dump()},
      {"repeated id", list_of({row(id(1), true), row(id(1), false)}).dump()},
      {"no current", list_of({row(id(1), false)}).dump()},
      {"two current", list_of({row(id(1), true), row(id(2), true)}).dump()},
      {"current revoked", list_of({row(id(1), true, true)}).dump()},
      {"extra key in a row", list_of({extra_row}).dump()},
      {"missing revoked", list_of({missing_revoked}).dump()},
      {"extra key in the list", extra_key.dump()},
      {"repeated key", R"({"userId":")" + kUser + R"(","userId":")" + kUser + R"(","sessions":[]})"},
      {"not JSON", "{"},
  };
  for (const auto& c : refused) EXPECT_EQ(list_answering(c.body), kDenied) << c.what;
  // An empty body and a body past 6,144 bytes never reach the reader.
  EXPECT_EQ(list_answering(""), kUnavailable);
  std::string big = list_of(rows(1)).dump();
  // Spaces before the closing brace are legal JSON, so the list stays valid and its length alone
  // refuses it: 6,145 is one byte past the limit.
  big.insert(big.size() - 1, std::string(6145 - big.size(), ' '));
  ASSERT_EQ(big.size(), 6145u);
  EXPECT_EQ(list_answering(big), kUnavailable);
  auto held = lease();
  // Called directly, the reader denies both bodies itself; through list() they came out as
  // unavailable because the exchange stopped them earlier.
  EXPECT_EQ(SessionClient::accept_list("", *held).error().to_json().dump(), kDenied);
  EXPECT_EQ(SessionClient::accept_list(big, *held).error().to_json().dump(), kDenied);
}

TEST_F(SessionClientTest, ReplyCheckAcceptsTheLimits) {
  installer_->install(cloud_->tokens(), 3);
  EXPECT_EQ(list_answering(list_of(rows(1)).dump()).substr(0, 3), "ok ");
  EXPECT_EQ(list_answering(list_of(rows(10)).dump()).substr(0, 3), "ok ");
  std::string exact = list_of(rows(10)).dump();
  exact.insert(exact.size() - 1, std::string(6144 - exact.size(), ' '));
  ASSERT_EQ(exact.size(), 6144u);
  EXPECT_EQ(list_answering(exact), "ok " + Json(rows(10)).dump());
}

TEST_F(SessionClientTest, RefusalsAndFailuresOfTheExchange) {
  installer_->install(cloud_->tokens(), 3);
  // 401 and 404 deny; a 500, a redirect, a wrong content type and a dropped connection are
  // unavailable. The text/plain row carries a valid list, so its type alone refuses it. One lease
  // serves all the cases: after the 401 the 500 still answers unavailable, so the client does not
  // end the session over a refusal.
  const struct {
    std::string reply;
    std::string expected;
  } cases[] = {
      {http_reply(401, {kJson}, "{}"), kDenied},
      {http_reply(404), kDenied},
      {http_reply(500, {kJson}, "{}"), kUnavailable},
      {http_reply(200, {{"Content-Type", "text/plain"}}, list_of(rows(1)).dump()), kUnavailable},
      {http_reply(302, {{"Location", "https://elsewhere.example/"}}), kUnavailable},
      {kDropConnection, kUnavailable},
  };
  for (const auto& c : cases) {
    server().script({c.reply});
    EXPECT_EQ(list(), c.expected) << c.reply.substr(0, 16);
  }
}

TEST_F(SessionClientTest, LeaseThatCannotBeSentIsRefusedUnsent) {
  // A bearer with a control byte: refused before anything goes out.
  installer_->bearer_prefix = std::string("bad\x01");
  installer_->install(cloud_->tokens(), 3);
  EXPECT_EQ(list(), kDenied);
  // TAB and high bytes are allowed in a header value.
  installer_->bearer_prefix = "tab\there\xc3\xa9-";
  // A prefix takes effect at the next install. The bytes c3 a9 are é in UTF-8 and lie above the
  // ASCII range; they pass where the byte 01 did not.
  installer_->install(cloud_->tokens(), 3);
  server().script({http_reply(200, {kJson}, list_of(rows(1)).dump())});
  EXPECT_EQ(list().substr(0, 3), "ok ");
  // An expired lease, and a stored credential of another session.
  installer_->bearer_prefix = "bearer-";
  // Minus one second puts the expiry in the past at the moment of installing. The install after it
  // gives a valid lease again, so that the next refusal comes from the changed credential alone.
  installer_->install(cloud_->tokens(), 3, std::chrono::seconds(-1));
  EXPECT_EQ(list(), kDenied);
  installer_->install(cloud_->tokens(), 3);
  auto record = credential_record();
  record["installationId"] = "2c7a3d2f-4e5b-4c6d-9e7f-8091a2b3c4d5";
  secrets_->items[std::string(cloud_session::kCredentialAccount)] = record.dump();
  EXPECT_EQ(list(), kDenied);
  EXPECT_EQ(seen_now().size(), 1u);
  // No error text carries the session material.
  for (const auto& text : {list(), kDenied, kUnavailable}) {
    EXPECT_EQ(text.find("bearer"), std::string::npos);
    EXPECT_EQ(text.find(kBindingSecret), std::string::npos);
  }
}

TEST_F(SessionClientTest, SignOutDuringAListGivesTheDeniedAnswer) {
  installer_->install(cloud_->tokens(), 3);
  server().script({kNeverAnswer});
  const std::size_t before = server().seen().size();
  std::thread sign_out([&] {
    EXPECT_TRUE(server().wait_for_requests(before + 1, Millis(10'000))) << "the list was never sent";
    // Runs once the request has arrived, or after 10 s without one, so the sign-out happens either
    // way and the join can return.
    cloud_->tokens().lock_auth();
  });
  const std::string got = list();
  sign_out.join();
  // A connection that merely broke would read unavailable; denied shows that the ended lifetime
  // was taken into account when the exchange stopped.
  EXPECT_EQ(got, kDenied);
}

TEST_F(SessionClientTest, LogoutWantsAnEndedLifetimeAndAnEmpty204) {
  installer_->install(cloud_->tokens(), 3);
  auto held = lease();
  // The rule is the reverse of a list's: while the lifetime runs, a logout is denied unsent, and
  // it may go out once lock_auth() has ended it. The handle taken before that still carries the
  // bearer and the binding.
  EXPECT_EQ(logout(held), kDenied);
  EXPECT_TRUE(seen_now().empty());
  cloud_->tokens().lock_auth();
  // A 200 is not enough, and a 204 that announces a body is refused as well. The same handle
  // serves all five attempts, so a failed logout does not use it up.
  const struct {
    std::string reply;
    std::string expected;
  } cases[] = {
      {http_reply(204), "ok"},
      {http_reply(204, {{"Content-Length", "2"}}, "{}"), kUnavailable},
      {http_reply(200), kUnavailable},
      {http_reply(500), kUnavailable},
      {kDropConnection, kUnavailable},
  };
  for (const auto& c : cases) {
    server().script({c.reply});
    EXPECT_EQ(logout(held), c.expected) << c.reply.substr(0, 40);
  }
  auto seen = seen_now();
  // Five requests for five cases: the denied logout sent nothing, and no failure was tried a
  // second time.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/auth/logout");
  EXPECT_EQ(seen[0].headers["authorization"], "Bearer bearer-1");
  EXPECT_EQ(seen[0].headers["velmar-session-binding"], kBindingSecret);
}

TEST_F(SessionClientTest, LogoutGivesUpAfterTwoSeconds) {
  installer_->install(cloud_->tokens(), 3);
  auto held = lease();
  cloud_->tokens().lock_auth();
  server().script({kNeverAnswer});
  const auto started = std::chrono::steady_clock::now();
  // An early failure would answer unavailable too, so this text alone proves little; the lower
  // bound on the time shows that the wait ran to kLogoutDeadline.
  EXPECT_EQ(logout(held), kUnavailable);
  // The client's own 20 s would have run far longer.
  EXPECT_GE(std::chrono::steady_clock::now() - started, cloud::auth_sessions::kLogoutDeadline);
}

// With the account protocol configured, the account screen's status holds a
// signed-in state to the account's session list: a list that passes keeps
// it, any failure ends the lifetime and answers failed. Nothing else is
// checked against the service.
TEST_F(SessionClientTest, TheAccountStatusHoldsASignedInStateToTheSessionList) {
  std::shared_ptr<cloud::CloudState> state = make_state(installer_, account_protocol());
  StatesOnlyContext ctx;
  ctx.states().manage(state);
  catalogue::HandlerTable table;
  cloud::register_cloud_account_handlers(table);
  auto status = [&] {
    auto got = run_task<catalogue::Answer>([&]() -> asio::awaitable<catalogue::Answer> {
      co_return co_await table.task_handler(catalogue::CommandId::cloud_account_status)(
          ctx, catalogue::CommandArgs(Json::object(), "main"));
    });
    // Spelled out as a std::string because the lambda's return type is deduced and must agree with
    // the dump() results returned after it.
    if (!got) return std::string("the status did not end");
    return got->ok() ? got->value().dump() : got->error().dump();
  };
  const std::string signed_in = R"({"phase":"signed_in","crypto":"crypto_setup_required"})";
  const std::string failed = R"({"phase":"failed"})";
  // Signed out: answered without a request.
  EXPECT_EQ(status(), R"({"phase":"signed_out"})");
  EXPECT_TRUE(seen_now().empty());

  // The last case must end failed, since the check after the loop reads the state it leaves
  // behind.
  const struct {
    std::string reply;
    std::string expected;
  } cases[] = {
      {http_reply(200, {kJson}, list_of(rows(2)).dump()), signed_in},
      {http_reply(200, {kJson}, list_of({row(id(1), true), row(id(2), true)}).dump()), failed},
      {http_reply(401, {kJson}, "{}"), failed},
      {http_reply(500, {kJson}, "{}"), failed},
  };
  std::uint64_t epoch = 3;
  for (const auto& c : cases) {
    installer_->install(state->tokens(), ++epoch);
    // Taken after the install and held here, so its end can be checked once the status has run.
    // settle() then ties a signed-in snapshot to this lifetime without a real sign-in.
    auto lifetime = state->tokens().state([](cloud::token::TokenState& s) { return s.lifetime; });
    auto settled = cloud::auth_ui::AccountSnapshot::of(cloud::auth_ui::AccountSnapshot::Kind::SignedIn);
    settled.crypto = "crypto_setup_required";
    state->account().settle(settled, lifetime);
    server().script({c.reply});
    const std::size_t before = seen_now().size();
    EXPECT_EQ(status(), c.expected) << c.reply.substr(0, 40);
    auto seen = seen_now();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().target, "/v1/auth/sessions");
    EXPECT_EQ(lifetime->invalidated(), c.expected == failed) << c.reply.substr(0, 40);
  }
  // A failed state stays failed and is not checked again.
  const std::size_t sent = seen_now().size();
  EXPECT_EQ(status(), failed);
  EXPECT_EQ(seen_now().size(), sent);
}

}  // namespace
}  // namespace velmar::test::sessions
