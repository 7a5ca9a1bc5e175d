// The account screen's session and identity commands as the page's requests
// reach them: through the dispatcher, with the calling window the request
// carries and the body as text, over a cloud state with a stored session.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "account_fixture.hpp"
#include "catalogue/dispatcher.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud_account/account_commands.hpp"
#include "support/running_context.hpp"

namespace velmar::test::session_commands {
namespace {

namespace action = cloud::auth_action_ui;
namespace identity_ui = cloud::auth_identity_ui;

const Json kMainOnly = NativeError::invalid("Account controls belong to the main app.").to_json();
const Json kUnavailable = cloud::auth_verifier::unavailable().to_json();
const Json kIdle = Json::parse(R"({"phase":"idle"})");
const Json kIdentityIdle = Json::parse(R"({"operation":"action","action":{"phase":"idle"}})");
const Json kInvalidAction = NativeError::invalid("Invalid session action.").to_json();
const std::string kAttempt = "3f2b8c1d-9a4e-4b7f-8c2d-1e5f6a7b8c9d";
const std::string kSession = "5a1e0c2d-7b3f-4c8e-9d0a-1b2c3d4e5f60";
const std::string kUser = credential_record()["userId"];

// What the page is told: the value, or the error, with which of them it is.
struct Told {
  bool ok;
  Json value;
};

// The leading word keeps a value and an error with the same JSON from comparing equal, and a
// failed comparison prints as readable text.
std::string described(const Told& told) { return (told.ok ? "ok " : "error ") + told.value.dump(); }

class SessionCommandsTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    use(make_state(installer_));
  }

  void use(std::unique_ptr<cloud::CloudState> state) {
    // A registry keeps its first state of a type: a new state, a new context.
    ctx_.reset();
    // The former state dies here, which is why the context that was lent it is reset first.
    // shared_ points at the dead state until it is replaced, but its deleter does nothing.
    cloud_ = std::move(state);
    ctx_ = std::make_unique<RunningContext>();
    // cloud_ keeps the ownership. The empty deleter lends the state to the registry as a shared
    // pointer; with an ordinary one the state would be freed twice.
    shared_ = std::shared_ptr<cloud::CloudState>(cloud_.get(), [](cloud::CloudState*) {});
    ctx_->states().manage(shared_);
    installer_->install(cloud_->tokens(), 3);
  }

  // One request as the window hands it over: a main-thread command's body
  // parsed before it is dispatched, any other command's parsed where it runs.
  Told ask(const std::string& name, std::string body, const std::string& window) {
    auto id = catalogue::find_command(name);
    if (!id) return {false, Json("no command " + name)};
    catalogue::Payload payload = catalogue::unparsed_payload(std::move(body));
    if (catalogue::command_entry(*id).kind == catalogue::ExecKind::MainThread)
      payload = catalogue::parsed_payload(std::move(payload));
    struct Slot {
      std::mutex lock;
      std::condition_variable arrived;
      std::optional<catalogue::Answer> answer;
    };
    // Shared with the callback, so an answer that comes after the 20 s still finds its mutex and
    // storage when ask() has already returned.
    auto slot = std::make_shared<Slot>();
    catalogue::Dispatcher dispatcher(table_, *ctx_);
    dispatcher.dispatch(catalogue::Request{name, std::move(payload), window}, [slot](catalogue::Answer a) {
      std::lock_guard guard(slot->lock);
      slot->answer.emplace(std::move(a));
      slot->arrived.notify_all();
    });
    std::unique_lock guard(slot->lock);
    // The predicate covers an answer that arrived before the wait began, as when dispatch answers
    // at once, and also wake-ups that bring no answer.
    if (!slot->arrived.wait_for(guard, std::chrono::seconds(20), [&] { return slot->answer.has_value(); }))
      return {false, Json(name + " did not answer within 20 s")};
    return slot->answer->ok() ? Told{true, slot->answer->value()} : Told{false, slot->answer->error()};
  }

  // A revocation and an identity change pending, as a running attempt of
  // each would leave them.
  void plant_attempts() {
    action_control_ = std::make_shared<action::Control>();
    action::SessionActionSnapshot working;
    working.phase = action::SessionActionSnapshot::Phase::Working;
    working.attempt_id = kAttempt;
    working.session_id = kSession;
    working.stage = action::SessionActionStage::WaitingForBrowser;
    // The permit comes from the session that use() installed. A failed ASSERT leaves just
    // plant_attempts(), not the test that called it.
    auto permit = cloud_->tokens().permit();
    ASSERT_TRUE(permit.ok());
    cloud_->session_actions().start({kAttempt, kSession, action_control_}, working, *permit);

    // The identity change gets a lifetime of its own, apart from the token state's; its control
    // and start() are both given this same one.
    auto lifetime = std::make_shared<cloud::AuthLifetime>();
    identity_control_ = std::make_shared<identity_ui::Control>(lifetime);
    identity_ui::IdentitySnapshot change;
    change.phase = identity_ui::IdentitySnapshot::Phase::Working;
    // No stage is set, so the default stands, which the page is told as "preparing".
    change.attempt_id = kAttempt;
    change.purpose = identity_ui::IdentityPurpose::Link;
    cloud_->identities().start({kAttempt, identity_control_}, change, lifetime);
  }

  // Members are destroyed in reverse order, and all of them before the base's: ctx_ goes first,
  // then shared_, and cloud_ after both, so the context does not outlive the state it was lent.
  std::shared_ptr<cloud::CloudState> shared_;
  std::unique_ptr<RunningContext> ctx_;
  // Filled once for each test, before SetUp. A handler is given its context at the call, so the
  // table stays good when use() swaps the state.
  catalogue::HandlerTable table_ = [] {
    catalogue::HandlerTable t;
    cloud::register_cloud_account_handlers(t);
    return t;
  }();
  // The tests keep both controls because a cancellation is recorded there, while the snapshots the
  // page polls do not show it.
  std::shared_ptr<action::Control> action_control_;
  std::shared_ptr<identity_ui::Control> identity_control_;
};

struct Command {
  std::string name;
  std::string body;  // a well-formed request
  Told unconfigured;  // its answer to "main" while the account protocol is not configured
};

// Stands below the constants it copies, since such objects in one file are initialised in the
// order written. The idle answers hold even while plant_attempts() has both attempts working:
// without the protocol a pending attempt is not shown. The lists, the changes and the identity
// cancel are unavailable instead.
const Command kCommands[] = {
    {"cloud_account_sessions", "{}", {false, kUnavailable}},
    // Whatever the session id, even none at all.
    {"cloud_account_revoke_session", R"({"sessionId":""})", {false, kUnavailable}},
    {"cloud_account_revoke_session", R"({"sessionId":")" + kSession + R"("})", {false, kUnavailable}},
    {"cloud_account_session_action", "", {true, kIdle}},
    // Well formed, but the pending attempt's id differs: nothing changes.
    {"cloud_account_cancel_session_action", R"({"attemptId":"4f2b8c1d-9a4e-4b7f-8c2d-1e5f6a7b8c9d"})",
     {true, kIdle}},
    {"cloud_account_identity_request", R"({"request":{"operation":"status"}})", {true, kIdentityIdle}},
    {"cloud_account_identity_request", R"({"request":{"operation":"list"}})", {false, kUnavailable}},
    {"cloud_account_identity_request", R"({"request":{"operation":"link"}})", {false, kUnavailable}},
    {"cloud_account_identity_request", R"({"request":{"operation":"unlink","identityId":")" + kSession + R"("}})",
     {false, kUnavailable}},
    {"cloud_account_identity_request", R"({"request":{"operation":"cancel","attemptId":")" + kAttempt + R"("}})",
     {false, kUnavailable}},
};

TEST_F(SessionCommandsTest, OnlyTheWindowMainIsAnsweredAndUnconfiguredAnswersSendNothing) {
  // Planted so that a wrong cancel has something to hit: one row of kCommands is an identity
  // cancel with the pending attempt's real id, and it must leave the flag clear.
  plant_attempts();
  // Near misses of "main": a capital, stray spaces, a longer name, none at all. They show that the
  // comparison is exact, without trimming, case folding or prefix matching.
  const std::string kOthers[] = {"Main", "main ", "main2", " main", "browser-controls", ""};
  for (const Command& command : kCommands) {
    const Told main = ask(command.name, command.body, "main");
    EXPECT_EQ(described(main), described(command.unconfigured)) << command.name << " " << command.body;
    for (const std::string& window : kOthers) {
      EXPECT_EQ(described(ask(command.name, command.body, window)), described({false, kMainOnly}))
          << command.name << " from \"" << window << "\"";
    }
    // A payload claiming to come from main is not believed.
    Json claimed = command.body.empty() ? Json::object() : Json::parse(command.body);
    // The window that counts travels in the Request beside the payload, so these keys are mere
    // undeclared arguments.
    claimed["window"] = "main";
    claimed["callingWindow"] = "main";
    EXPECT_EQ(described(ask(command.name, claimed.dump(), "browser-controls")), described({false, kMainOnly}))
        << command.name << " claiming main";
  }
  // The wrong window is refused before its argument is looked at.
  EXPECT_EQ(described(ask("cloud_account_cancel_session_action", R"({"attemptId":"not an id"})", "Main")),
            described({false, kMainOnly}));
  // Nothing reached the service, and no pending attempt was cancelled.
  EXPECT_TRUE(seen_now().empty());
  EXPECT_FALSE(action_control_->cancelled());
  EXPECT_FALSE(identity_control_->cancel_requested());
}

// Two layers refuse in turn. The command layer reads the declared argument and answers with a
// plain string; the command's own body runs after it and answers with an error object, as for the
// bad attempt ids further down.
TEST_F(SessionCommandsTest, MalformedRequestsAreRefusedBeforeTheBodyRuns) {
  plant_attempts();
  // For a revocation this gives "invalid args `sessionId` for command
  // `cloud_account_revoke_session`: ". The reason that follows the colon is left out of the
  // comparison.
  auto args_error = [](const std::string& key, const std::string& command) {
    return "invalid args `" + key + "` for command `" + command + "`: ";
  };
  struct Row {
    std::string name;
    std::string body;
    std::string window;
    std::string refused;  // the start of the command layer's text
  };
  const std::string revoke = "cloud_account_revoke_session";
  const std::string cancel = "cloud_account_cancel_session_action";
  const std::string identity = "cloud_account_identity_request";
  // Inside "request" the reading is strict: an unknown operation, even "List" for "list", a
  // missing id and a key foreign to the operation are all refused. Keys beside a declared argument
  // are dropped instead. A body that is not JSON is reported under the argument's name, like an
  // absent one.
  const Row rows[] = {
      {revoke, "{}", "main", args_error("sessionId", revoke)},
      {revoke, R"({"sessionId":7})", "main", args_error("sessionId", revoke)},
      {revoke, R"({"sessionId":null})", "main", args_error("sessionId", revoke)},
      {revoke, R"({"sessionId":["a"]})", "browser-controls", args_error("sessionId", revoke)},
      {revoke, "not json", "main", args_error("sessionId", revoke)},
      {cancel, "{}", "main", args_error("attemptId", cancel)},
      {cancel, R"({"attemptId":{"id":"x"}})", "main", args_error("attemptId", cancel)},
      {cancel, R"({"attemptId":true})", "Main", args_error("attemptId", cancel)},
      {identity, "{}", "main", args_error("request", identity)},
      {identity, R"({"request":"list"})", "main", args_error("request", identity)},
      {identity, R"({"request":null})", "main", args_error("request", identity)},
      {identity, R"({"request":{}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":3}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":"List"}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":"list","identityId":"x"}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":"status","window":"main"}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":"link","extra":1}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":"unlink"}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":"unlink","identityId":5}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":"cancel"}})", "main", args_error("request", identity)},
      {identity, R"({"request":{"operation":"cancel","attemptId":"x","identityId":"y"}})", "main",
       args_error("request", identity)},
      // Refused as malformed from any window: the argument is read first.
      {identity, R"({"request":{"operation":"list","extra":1}})", "browser-controls",
       args_error("request", identity)},
  };
  for (const Row& row : rows) {
    const Told told = ask(row.name, row.body, row.window);
    ASSERT_FALSE(told.ok) << row.name << " " << row.body;
    ASSERT_TRUE(told.value.is_string()) << row.name << " " << row.body << ": " << told.value.dump();
    EXPECT_EQ(told.value.get<std::string>().substr(0, row.refused.size()), row.refused) << row.body;
  }

  // Attempt ids that are not lower-case version 4 text.
  std::string upper = kAttempt;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Position 14 of the id is the version digit and position 19 the variant, so the group 4b7f
  // becomes 1b7f here, and 8c2d becomes cc2d in the next copy.
  std::string version1 = kAttempt;
  version1[14] = '1';
  std::string variant_c = kAttempt;
  variant_c[19] = 'c';
  const std::string bad_ids[] = {upper, version1, variant_c, kAttempt.substr(0, 35), kAttempt + "0", "",
                                 "3f2b8c1d_9a4e_4b7f_8c2d_1e5f6a7b8c9d"};
  // These are strings, so they pass the argument reading and reach the body, which judges the form
  // of the id first: a well-formed id that matched nothing was answered with idle.
  for (const std::string& bad : bad_ids) {
    EXPECT_EQ(described(ask(cancel, Json{{"attemptId", bad}}.dump(), "main")), described({false, kInvalidAction}))
        << bad;
  }
  // Keys the commands do not declare are dropped before the body sees them.
  EXPECT_EQ(described(ask("cloud_account_session_action", R"({"attemptId":"x","sessionId":1})", "main")),
            described({true, kIdle}));
  // "x" is no valid id, yet the answer is unavailable: without the protocol a revocation is
  // refused before its id is judged.
  EXPECT_EQ(described(ask(revoke, R"({"sessionId":"x","force":true})", "main")), described({false, kUnavailable}));

  EXPECT_TRUE(seen_now().empty());
  EXPECT_FALSE(action_control_->cancelled());
  EXPECT_FALSE(identity_control_->cancel_requested());
}

TEST_F(SessionCommandsTest, WithTheProtocolConfiguredTheWindowMainReachesTheService) {
  // use() must come before plant_attempts(): it replaces cloud_, and attempts planted earlier
  // would go with the old state.
  use(make_state(installer_, account_protocol()));
  plant_attempts();
  const std::pair<std::string, std::string> json = {"Content-Type", "application/json"};

  const Json sessions = Json::array({Json{{"id", kSession}, {"revoked", false}, {"current", true}},
                                     Json{{"id", kAttempt}, {"revoked", true}, {"current", false}}});
  // The list has to name the credential's user and hold exactly one current row, or the reply
  // check would deny it.
  server().script({http_reply(200, {json}, Json{{"userId", kUser}, {"sessions", sessions}}.dump())});
  EXPECT_EQ(described(ask("cloud_account_sessions", "{}", "main")), described({true, sessions}));

  const Json identities =
      Json::array({Json{{"id", kAttempt}, {"current", false}}, Json{{"id", kSession}, {"current", true}}});
  server().script({http_reply(200, {json}, Json{{"userId", kUser}, {"identities", identities}}.dump())});
  // The identity command wraps its rows together with the operation's name, where the sessions
  // command answers with the bare array.
  EXPECT_EQ(described(ask("cloud_account_identity_request", R"({"request":{"operation":"list"}})", "main")),
            described({true, Json{{"operation", "list"}, {"identities", identities}}}));
  auto seen = seen_now();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1/auth/sessions");
  EXPECT_EQ(seen[1].target, "/v1/auth/identities");

  // A revocation needs a re-authentication in the browser, which this build
  // cannot start: refused, and nothing is sent.
  EXPECT_EQ(described(ask("cloud_account_revoke_session", Json{{"sessionId", kAttempt}}.dump(), "main")),
            described({false, kUnavailable}));
  // The other windows still send nothing.
  for (const char* window : {"Main", "main2", "browser-controls"}) {
    // With the protocol configured, "main" has just been served by the same two commands, so the
    // window alone accounts for these refusals.
    EXPECT_EQ(described(ask("cloud_account_sessions", "{}", window)), described({false, kMainOnly})) << window;
    EXPECT_EQ(described(ask("cloud_account_identity_request", R"({"request":{"operation":"list"}})", window)),
              described({false, kMainOnly}))
        << window;
  }
  EXPECT_EQ(seen_now().size(), 2u);

  // The snapshot polled is the pending attempt's; cancelling it by its id
  // marks it and leaves the snapshot until it settles.
  const Json working = Json::parse(R"({"phase":"working","attemptId":")" + kAttempt + R"(","sessionId":")" +
                                   kSession + R"(","stage":"waiting_for_browser"})");
  // The poll that answered idle without the protocol now shows the planted snapshot, its phase and
  // stage as text.
  EXPECT_EQ(described(ask("cloud_account_session_action", "", "main")), described({true, working}));
  EXPECT_EQ(described(ask("cloud_account_cancel_session_action", Json{{"attemptId", kAttempt}}.dump(), "main2")),
            described({false, kMainOnly}));
  EXPECT_FALSE(action_control_->cancelled());
  EXPECT_EQ(described(ask("cloud_account_cancel_session_action", Json{{"attemptId", kAttempt}}.dump(), "main")),
            described({true, working}));
  EXPECT_TRUE(action_control_->cancelled());

  const Json change = Json::parse(R"({"operation":"action","action":{"phase":"working","attemptId":")" + kAttempt +
                                  R"(","purpose":"link","stage":"preparing"}})");
  EXPECT_EQ(described(ask("cloud_account_identity_request", R"({"request":{"operation":"status"}})", "main")),
            described({true, change}));
  EXPECT_EQ(described(ask("cloud_account_identity_request",
                          R"({"request":{"operation":"cancel","attemptId":")" + kAttempt + R"("}})", "browser-controls")),
            described({false, kMainOnly}));
  EXPECT_FALSE(identity_control_->cancel_requested());
  // Without the protocol this very request was unavailable and left the flag clear; here the id is
  // matched against the pending attempt, and the flag is raised.
  EXPECT_EQ(described(ask("cloud_account_identity_request",
                          R"({"request":{"operation":"cancel","attemptId":")" + kAttempt + R"("}})", "main")),
            described({true, change}));
  EXPECT_TRUE(identity_control_->cancel_requested());
}

}  // namespace
}  // namespace velmar::test::session_commands
