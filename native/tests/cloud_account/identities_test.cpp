// Linked identities against the fake cloud service: the reply's refusals,
// the confirmation of the stored session before and after the fetch, and
// the resets of the identity and session-action controllers.
#include "cloud_account/account_resets.hpp"
#include "cloud_account/identities.hpp"

#include "account_fixture.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud/run_task.hpp"
#include "cloud_account/bound_session.hpp"

namespace velmar::test::identities {
namespace {

namespace asio = boost::asio;
using cloud::auth_identity::IdentityClient;

// Refusals are compared as whole JSON texts, so each refused case has to give this same answer,
// with no detail about its cause.
const std::string kDenied = cloud::auth_verifier::denied().to_json().dump();
// Taken from the credential record itself, so replies built with the default user match the stored
// session.
const std::string kUser = credential_record()["userId"];

// The number fills the first eight hex digits: id(7) is 00000007-0000-4000-9000-000000000000. That
// makes 36 characters and a terminator, which fit the buffer of 40.
std::string id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-9000-000000000000", n);
  return text;
}

// Ids count up from id(1) and only the first row is current, so any count from 1 to 10 with the
// default user gives an acceptable reply. A count of 0 gives an empty array.
Json identities_of(int count, std::string user = kUser) {
  Json rows = Json::array();
  for (int i = 0; i < count; ++i) rows.push_back(Json{{"id", id(i + 1)}, {"current", i == 0}});
  return Json{{"userId", std::move(user)}, {"identities", std::move(rows)}};
}

class IdentitiesTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    // The state made by the base fixture has no account protocol, so it is replaced first.
    // Installing the session before this line would put it into the tokens of the state being
    // thrown away.
    cloud_ = make_state(installer_, account_protocol());
    installer_->install(cloud_->tokens(), 3);
  }
  // The list with a loader that runs `before_load` ahead of each load.
  std::string list(const std::string& reply, std::function<void(int)> before_load = [](int) {}) {
    server().script({reply});
    // The lease is taken once, and both loads ask for the session bound to that same lease, so a
    // change of session in between shows up as a refusal.
    auto lease = cloud_->tokens().state([](cloud::token::TokenState& s) { return s.lease; });
    auto client = IdentityClient::configured(*cloud_);
    EXPECT_TRUE(client.ok());
    // Held by shared pointer so that copies of the loader keep one count. Load 0 comes before the
    // fetch and load 1 after it.
    auto loads = std::make_shared<int>(0);
    cloud::CloudState* state = cloud_.get();
    // The hook runs before the session is loaded, so whatever it changes is already in place when
    // the load looks at the tokens and the stored record.
    cloud::auth_identity::LoadSession load = [state, lease, loads, before_load] {
      before_load((*loads)++);
      return cloud::load_bound_session(*state, lease);
    };
    auto got = run_task<std::string>([&]() -> asio::awaitable<std::string> {
      // Turns the result into one string; the ok prefix keeps a list from being mistaken for an
      // error's JSON.
      auto r = co_await client->list(lease, load);
      co_return r ? "ok " + r->reply().dump() : r.error().to_json().dump();
    });
    return got.value_or("the list did not end");
  }
};

TEST_F(IdentitiesTest, ListKeepsTheServiceOrderAndItsLimits) {
  // Ten is the highest count accepted; the refusal cases try eleven.
  const Json ten = identities_of(10);
  std::string exact = ten.dump();
  // Pads the body to exactly 6144 bytes with spaces before the closing brace, where JSON allows
  // whitespace. A body of 1000 bytes would get 5144 spaces, and the content stays the same.
  exact.insert(exact.size() - 1, std::string(6144 - exact.size(), ' '));
  // The answer keeps the rows as the service sent them but leaves out the user id, which serves
  // only for the check.
  const Json expected = {{"operation", "list"}, {"identities", ten["identities"]}};
  EXPECT_EQ(list(http_reply(200, {{"Content-Type", "application/json"}}, exact)), "ok " + expected.dump());
  auto seen = seen_now();
  // Stops the test here if the count is wrong, because the lines below index the first request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1/auth/identities");
  EXPECT_EQ(seen[0].headers["authorization"], "Bearer bearer-1");
  EXPECT_EQ(seen[0].headers["velmar-session-binding"], kBindingSecret);
}

TEST_F(IdentitiesTest, ReplyCheckRefusals) {
  // Each altered reply starts from an acceptable one and breaks one rule, so a refusal points to
  // that rule.
  Json two_current = identities_of(2);
  two_current["identities"][1]["current"] = true;
  // The second row stays not current, which leaves the repeated id as the only reason to refuse.
  Json repeated = identities_of(2);
  repeated["identities"][1]["id"] = id(1);
  // Well formed apart from its capital letters: ids must be in lower case.
  Json upper = identities_of(1);
  upper["identities"][0]["id"] = "ABCDEF00-0000-4000-9000-000000000000";
  Json unknown = identities_of(1);
  unknown["identities"][0]["kind"] = "mail";
  // Counts of 0 and 11 lie just outside the range of 1 to 10. The reply for another user is
  // otherwise valid, so it is refused for the user id alone.
  const std::string cases[] = {
      identities_of(0).dump(), identities_of(11).dump(), two_current.dump(), repeated.dump(), upper.dump(),
      identities_of(1, "1b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4").dump(), unknown.dump()};
  for (const auto& body : cases)
    EXPECT_EQ(list(http_reply(200, {{"Content-Type", "application/json"}}, body)), kDenied) << body;
  // The parser is called directly here, so these two refusals involve no request.
  EXPECT_FALSE(cloud::auth_identity::IdentityList::parse("", kUser).ok());
  EXPECT_FALSE(cloud::auth_identity::IdentityList::parse(std::string(6145, ' '), kUser).ok());
  EXPECT_EQ(list(http_reply(403)), kDenied);
}

TEST_F(IdentitiesTest, TheStoredSessionIsConfirmedBeforeAndAfterTheFetch) {
  const std::string good = http_reply(200, {{"Content-Type", "application/json"}}, identities_of(1).dump());
  // Another session stored: refused before anything is sent.
  const std::string stored = secrets_->items[std::string(cloud_session::kCredentialAccount)];
  auto record = credential_record();
  // One changed field is enough: the rest of the record still equals the installed one.
  record["subject"] = "someone-else";
  secrets_->items[std::string(cloud_session::kCredentialAccount)] = record.dump();
  EXPECT_EQ(list(good), kDenied);
  EXPECT_TRUE(seen_now().empty());
  secrets_->items[std::string(cloud_session::kCredentialAccount)] = stored;
  // Sign-out after the reply arrived: the reply is dropped.
  EXPECT_EQ(list(good, [&](int n) {
              if (n == 1) cloud_->tokens().lock_auth();
            }),
            kDenied);
  // This one request belongs to the second list, which shows that its refusal came after the fetch
  // and not before it.
  EXPECT_EQ(seen_now().size(), 1u);
}

TEST_F(IdentitiesTest, InvalidateEndsAPendingChangeAndForgetsTheLifetime) {
  auto& controller = cloud_->identities();
  controller.invalidate();  // nothing pending: still idle
  EXPECT_EQ(controller.snapshot().reply().dump(), R"({"operation":"action","action":{"phase":"idle"}})");
  auto lifetime = std::make_shared<cloud::AuthLifetime>();
  auto work = std::make_shared<cloud::auth_identity::Control>(lifetime, 2);
  auto ui = std::make_shared<cloud::auth_identity_ui::Control>(lifetime);
  // The controller is given only the interface's control. It reaches the work through this
  // observer, so without it the invalidate below could not release the work.
  ui->observe(cloud::auth_identity_ui::IdentityObserver(work));
  cloud::auth_identity_ui::IdentitySnapshot working;
  working.phase = cloud::auth_identity_ui::IdentitySnapshot::Phase::Working;
  working.attempt_id = id(7);
  working.purpose = cloud::auth_identity_ui::IdentityPurpose::Unlink;
  working.stage = cloud::auth_identity_ui::IdentityStage::WaitingForBrowser;
  controller.start({id(7), ui}, working, lifetime);
  EXPECT_EQ(controller.snapshot().to_json().dump(),
            R"({"phase":"working","attemptId":")" + id(7) + R"(","purpose":"unlink","stage":"waiting_for_browser"})");
  // Another attempt's id must leave the pending change alone.
  controller.cancel(id(8));
  EXPECT_FALSE(ui->cancel_requested());
  // One call has to do all of what follows: request the cancel, release the work, forget the
  // lifetime and go back to idle.
  controller.invalidate();
  EXPECT_TRUE(ui->cancel_requested());
  EXPECT_TRUE(work->released());
  EXPECT_EQ(work->phase(), cloud::auth_identity::kCancelledPhase);
  EXPECT_EQ(controller.lifetime(), nullptr);
  EXPECT_EQ(controller.snapshot().phase, cloud::auth_identity_ui::IdentitySnapshot::Phase::Idle);
  // A settled attempt keeps its phase; an applied one settles as uncertain.
  auto settled = std::make_shared<cloud::auth_identity::Control>(lifetime, 6);
  settled->release();
  EXPECT_EQ(settled->phase(), 6);
  auto applied = std::make_shared<cloud::auth_identity::Control>(lifetime, 4);
  // After this mark, a control let go by the guard reads uncertain and not cancelled, since a
  // change that may have gone through cannot be reported as called off.
  applied->mark_applied();
  { cloud::auth_identity::WorkGuard guard(applied); }
  EXPECT_EQ(applied->phase(), cloud::auth_identity::kUncertainPhase);
}

TEST_F(IdentitiesTest, SessionActionResetsAndCancels) {
  namespace ui = cloud::auth_action_ui;
  auto& actions = cloud_->session_actions();
  auto reauth = std::make_shared<cloud::auth_reauthentication::Control>(2);
  auto control = std::make_shared<ui::Control>();
  // Links the two controls, so that cancelling the action also releases the reauthentication
  // beneath it.
  control->observe(cloud::auth_reauthentication::ReauthenticationObserver(reauth));
  ui::SessionActionSnapshot working;
  working.phase = ui::SessionActionSnapshot::Phase::Working;
  working.attempt_id = id(1);
  working.session_id = id(2);
  working.stage = ui::SessionActionStage::Revoking;
  // Kept to show later that a cancel leaves the snapshot exactly as it was.
  const std::string working_json = working.to_json().dump();
  EXPECT_EQ(working_json,
            R"({"phase":"working","attemptId":")" + id(1) + R"(","sessionId":")" + id(2) + R"(","stage":"revoking"})");
  auto permit = cloud_->tokens().permit();
  ASSERT_TRUE(permit.ok());
  actions.start({id(1), id(2), control}, working, *permit);
  // Unlike the identity controller's invalidate, a cancel here only signals the work; the record
  // and the permit stay in place.
  actions.cancel(id(1));
  EXPECT_TRUE(control->cancelled());
  EXPECT_EQ(reauth->phase(), cloud::auth_reauthentication::kReleasedPhase);
  // The pending record and the snapshot stay until invalidated.
  EXPECT_EQ(actions.snapshot().to_json().dump(), working_json);
  EXPECT_TRUE(actions.has_permit());
  actions.invalidate();
  // The second call finds nothing pending and must leave the controller idle.
  actions.invalidate();
  EXPECT_EQ(actions.snapshot().to_json().dump(), R"({"phase":"idle"})");
  EXPECT_FALSE(actions.has_permit());
}

TEST_F(IdentitiesTest, SignOutResetsThePendingIdentityChangeAndSessionAction) {
  auto lifetime = std::make_shared<cloud::AuthLifetime>();
  auto ui = std::make_shared<cloud::auth_identity_ui::Control>(lifetime);
  // Only the observer keeps this work control, so the test judges the reset by the interface's
  // control and the snapshot.
  ui->observe(cloud::auth_identity_ui::IdentityObserver(std::make_shared<cloud::auth_identity::Control>(lifetime, 2)));
  cloud::auth_identity_ui::IdentitySnapshot identity;
  identity.phase = cloud::auth_identity_ui::IdentitySnapshot::Phase::Working;
  identity.attempt_id = id(7);
  identity.purpose = cloud::auth_identity_ui::IdentityPurpose::Unlink;
  identity.stage = cloud::auth_identity_ui::IdentityStage::WaitingForBrowser;
  cloud_->identities().start({id(7), ui}, identity, lifetime);

  namespace action = cloud::auth_action_ui;
  auto control = std::make_shared<action::Control>();
  control->observe(cloud::auth_reauthentication::ReauthenticationObserver(
      std::make_shared<cloud::auth_reauthentication::Control>(2)));
  action::SessionActionSnapshot working;
  working.phase = action::SessionActionSnapshot::Phase::Working;
  working.attempt_id = id(1);
  working.session_id = id(2);
  working.stage = action::SessionActionStage::Revoking;
  auto permit = cloud_->tokens().permit();
  ASSERT_TRUE(permit.ok());
  cloud_->session_actions().start({id(1), id(2), control}, working, *permit);

  // The state's own resets, not a test's recorder, reach both controllers.
  cloud::reset_for_sign_out(*cloud_);
  EXPECT_TRUE(ui->cancel_requested());
  EXPECT_EQ(cloud_->identities().snapshot().phase, cloud::auth_identity_ui::IdentitySnapshot::Phase::Idle);
  EXPECT_EQ(cloud_->session_actions().snapshot().to_json().dump(), R"({"phase":"idle"})");
  EXPECT_FALSE(cloud_->session_actions().has_permit());
}

}  // namespace
}  // namespace velmar::test::identities
