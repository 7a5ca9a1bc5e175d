// Signing out and the page hooks over a cloud state with real files and the
// keyring in memory: the order of the resets (a recording stand-in for the
// states this module does not own), the credential cleared even with the
// service out of reach, and the account screen's commands.
#include "cloud_account/sign_out.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "account_fixture.hpp"
#include "catalogue/handler_table.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud/run_task.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "cloud_account/account_commands.hpp"
#include "support/running_context.hpp"
#include "support/states_only_context.hpp"

namespace velmar::test {
namespace {

namespace asio = boost::asio;
using catalogue::Answer;
using Calls = std::vector<std::string>;

// Records each reset by name, and notes the cloud state's own resets (the
// account screen, the sign-in attempt, the lifetime) where it sees them
// happen: at the next recorded reset, or as the lifetime ends.
class RecordingResets final : public cloud::AccountResets, public cloud::AuthRevocationTarget {
 public:
  void company_mailbox() override { note("mailbox"); }
  void company_account() override { note("company_account"); }
  void device_setup() override { note("device_setup"); }
  void document_setup() override { note("document_setup"); }
  void chat_port() override { note("chat_port"); }
  void session_actions() override { note("session_actions"); }
  void identities() override { note("identities"); }
  // The watched lifetime calls this when it ends, so the "lifetime" entry comes from the token
  // side and not from the reset interface the other entries use.
  void revoke() noexcept override { note("lifetime"); }

  // Call after `install`, and again after each further one: `install` puts in a new lifetime, and
  // the target hangs on the one current at this moment. The account generation read here is the
  // baseline that `note` compares against. The fields are set without `lock_`, so no reset may be
  // running meanwhile.
  void watch(cloud::CloudState& cloud) {
    cloud_ = &cloud;
    account_generation_ = cloud.account().generation();
    login_ = std::make_shared<cloud::auth_login::Control>();
    cloud.login().set_current(login_);
    // An ended lifetime gives no permit. The assertion then leaves `watch` but not the calling
    // test, which goes on without a "lifetime" entry.
    auto permit = cloud.tokens().permit();
    ASSERT_TRUE(permit.ok());
    ASSERT_TRUE(permit->attach_revocation_target(self_.lock()).ok());
  }
  // Set in SetUp, before any `watch`. It is weak because an owning pointer to itself would keep
  // the object alive for good.
  std::weak_ptr<RecordingResets> self_;
  Calls calls;

 private:
  // Puts changes noticed since the last note ahead of the new name. In a sign-out, "identities"
  // still finds the old generation and a live attempt; the next note, "lifetime", finds both
  // changed and appends "account", "login", "lifetime". Two changes found in the same note are
  // therefore listed in the order of the checks here, which says nothing about which of them came
  // first.
  void note(std::string name) {
    std::lock_guard guard(lock_);
    if (cloud_) {
      // Moving the baseline along records a change once. Several changes between two notes still
      // give a single "account".
      if (const auto now = cloud_->account().generation(); now != account_generation_) {
        account_generation_ = now;
        calls.push_back("account");
      }
      if (login_ && login_->cancelled()) {
        // Dropping the control keeps later notes from listing the same cancellation again.
        login_.reset();
        calls.push_back("login");
      }
    }
    calls.push_back(std::move(name));
  }

  std::mutex lock_;
  // Not owned: the state is given this object as its resets, and the fixture's `shared_` keeps the
  // state alive. After a `rebuild` it refers to the replaced state until the next `watch`.
  cloud::CloudState* cloud_ = nullptr;
  std::uint64_t account_generation_ = 0;
  std::shared_ptr<cloud::auth_login::Control> login_;
};

// A session client whose service is out of reach: every logout fails. It
// notes whether the credential was already gone when it was called.
class UnreachableLogout final : public cloud::SessionLogout {
 public:
  explicit UnreachableLogout(cloud_session::test::MemorySecrets& secrets) : secrets_(secrets) {}
  asio::awaitable<void> logout(cloud::token::LeaseHandle lease) override {
    serials.push_back(lease->serial());
    // Looked up at the moment of the call, so false means the clearing had already happened. Entry
    // i here belongs to entry i of `serials`.
    credential_left.push_back(secrets_.items.count(std::string(cloud_session::kCredentialAccount)) > 0);
    co_return;
  }
  std::vector<std::uint64_t> serials;
  std::vector<bool> credential_left;

 private:
  cloud_session::test::MemorySecrets& secrets_;
};

class SignOutTest : public AccountFixture {
 protected:
  // The base goes first because `rebuild` takes its parts and the installer from it. The state
  // built here has no session client; a test that wants one calls `rebuild` again.
  void SetUp() override {
    AccountFixture::SetUp();
    resets_->self_ = resets_;
    rebuild(nullptr);
  }
  void TearDown() override {
    // The guard has to go before the join: while it holds work, `run()` does not return and the
    // join would wait forever.
    guard_.reset();
    if (worker_thread_.joinable()) worker_thread_.join();
  }

  // Replaces the state together with its token manager, so a lifetime installed or watched earlier
  // does not carry over. The recorder, the keyring and the installer stay the same, and serials
  // keep counting.
  void rebuild(std::shared_ptr<cloud::SessionLogout> client) {
    cloud::CloudStateParts parts = state_parts(installer_);
    parts.session_client = std::move(client);
    parts.resets = resets_;
    shared_ = std::make_shared<cloud::CloudState>(std::move(parts));
    // A registry keeps its first state of a type: a new state, a new one.
    ctx_ = std::make_unique<StatesOnlyContext>();
    ctx_->states().manage(shared_);
  }
  // The account jobs' worker; started late where a test needs the cleanup
  // to wait.
  void start_worker() {
    if (!worker_thread_.joinable()) worker_thread_ = std::thread([this] { worker_.run(); });
  }
  bool credential_stored() const { return secrets_->items.count(std::string(cloud_session::kCredentialAccount)) > 0; }

  // Calls the task handler directly, without the dispatcher's decoding. `cloud_account_start` is a
  // main-thread handler and cannot be reached this way. Arguments and window are moved into the
  // call, so the coroutine may run just once.
  Answer invoke(catalogue::CommandId id, nlohmann::json args = nlohmann::json::object(), std::string window = "main") {
    auto got = run_task<Answer>([&]() -> asio::awaitable<Answer> {
      co_return co_await table_.task_handler(id)(*ctx_, catalogue::CommandArgs(std::move(args), std::move(window)));
    });
    return got ? std::move(*got) : Answer(Json("the command did not end"));
  }

  std::shared_ptr<RecordingResets> resets_ = std::make_shared<RecordingResets>();
  std::shared_ptr<cloud::CloudState> shared_;
  std::unique_ptr<StatesOnlyContext> ctx_;
  catalogue::HandlerTable table_ = [] {
    catalogue::HandlerTable t;
    cloud::register_cloud_account_handlers(t);
    return t;
  }();
  // Keeps `run()` from returning while the queue is empty, so a job posted after the worker
  // started is still carried out.
  asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(worker_);
  // Destroying a joinable thread ends the process; TearDown joins it, also after a failed
  // assertion.
  std::thread worker_thread_;
};

TEST_F(SignOutTest, ResetsInOrderThenClearsTheCredentialWithoutAnyRequest) {
  installer_->install(shared_->tokens(), 3);
  resets_->watch(*shared_);
  start_worker();
  auto answer = invoke(catalogue::CommandId::cloud_sign_out, nlohmann::json::object(), "settings");
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  EXPECT_EQ(answer.value(), Json(nullptr));
  // "account" and "login" are both noticed as the lifetime ends. The list thus proves that they
  // came after "identities" and before "lifetime", but not their order between themselves.
  EXPECT_EQ(resets_->calls, (Calls{"mailbox", "company_account", "device_setup", "document_setup", "chat_port",
                                   "session_actions", "identities", "account", "login", "lifetime"}));
  EXPECT_FALSE(credential_stored());
  EXPECT_NE(state_text().find(R"("revoked":true)"), std::string::npos) << state_text();
  EXPECT_EQ(shared_->tokens().permit().error().to_json(), cloud::auth_verifier::denied().to_json());
  // Not configured: local only.
  EXPECT_TRUE(seen_now().empty());
}

TEST_F(SignOutTest, WithNothingStoredStillResetsAndAnswersNull) {
  // No install is needed: a new token manager starts with a live lifetime, which the recorder can
  // attach to.
  resets_->watch(*shared_);
  start_worker();
  auto answer = invoke(catalogue::CommandId::cloud_sign_out);
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  // Seven resets through the interface, plus "account", "login" and "lifetime".
  EXPECT_EQ(resets_->calls.size(), 10u);
  EXPECT_EQ(resets_->calls.back(), "lifetime");
}

TEST_F(SignOutTest, TheLogoutComesAfterTheClearingAndItsFailureIsDropped) {
  auto logout = std::make_shared<UnreachableLogout>(*secrets_);
  rebuild(logout);
  struct Row {
    std::chrono::seconds valid_for;
    bool logged_out;
  };
  // A lease already past its expiry is not sent.
  const Row rows[] = {{std::chrono::hours(1), true}, {std::chrono::seconds(-5), false}};
  start_worker();
  // Raised before use, so the rows install epochs 4 and 5.
  std::uint64_t epoch = 3;
  for (const auto& row : rows) {
    installer_->install(shared_->tokens(), ++epoch, row.valid_for);
    // An install issues one lease, so the count is also the serial of the cached lease: 1 in the
    // first row, 2 in the second.
    const auto serial = installer_->leases_issued();
    logout->serials.clear();
    logout->credential_left.clear();
    auto answer = invoke(catalogue::CommandId::cloud_sign_out);
    ASSERT_TRUE(answer.ok()) << answer.error().dump();
    // Holds for both rows: an expired lease suppresses the logout, not the clearing.
    EXPECT_FALSE(credential_stored());
    if (row.logged_out) {
      EXPECT_EQ(logout->serials, std::vector<std::uint64_t>{serial});
      EXPECT_EQ(logout->credential_left, std::vector<bool>{false});
    } else {
      EXPECT_TRUE(logout->serials.empty());
    }
  }
}

TEST_F(SignOutTest, ANewerLifetimeEndedBeforeTheCleanupLeavesTheCredential) {
  installer_->install(shared_->tokens(), 3);
  // The worker is not running yet, so the cleanup stays queued while the lifetime is changed
  // below.
  auto job = cloud::sign_out_with(*shared_, nullptr);
  ASSERT_TRUE(job.ok());
  // Another lifetime ends before the cleanup worker runs.
  shared_->tokens().state([](cloud::token::TokenState& s) {
    // Ending an already ended lifetime leaves the generation as it is. A live one has to be put in
    // first for `lock_state` to move it on.
    s.lifetime = std::make_shared<cloud::AuthLifetime>();
    cloud::token::TokenManager::lock_state(s);
    return true;
  });
  start_worker();
  auto done = run_task<Result<Ok, NativeError>>([&]() { return std::move(job).value().result(); });
  // A cleanup that leaves the credential alone still counts as success.
  ASSERT_TRUE(done && done->ok());
  EXPECT_TRUE(credential_stored());
}

TEST_F(SignOutTest, AFailedClearingKeepsTheResetAndALaterSignOutClears) {
  installer_->install(shared_->tokens(), 3);
  secrets_->fault = cloud_session::SecretItemFault{cloud_session::SecretItemFault::Kind::Failed, "locked"};
  start_worker();
  auto failed = invoke(catalogue::CommandId::cloud_sign_out);
  ASSERT_FALSE(failed.ok());
  // The keyring's own text, "locked", does not appear in the answer.
  EXPECT_EQ(failed.error(), NativeError::io_message("Update account credentials", std::nullopt,
                                                    "Velmar could not update its account credentials.")
                                .to_json());
  // The lifetime ends even though the clearing failed, so access is refused while the record is
  // still stored.
  EXPECT_FALSE(shared_->tokens().permit().ok());
  EXPECT_TRUE(credential_stored());

  secrets_->fault.reset();
  // The first try already ended the lifetime, so this clearing must work without a live one.
  auto again = invoke(catalogue::CommandId::cloud_sign_out);
  ASSERT_TRUE(again.ok()) << again.error().dump();
  EXPECT_FALSE(credential_stored());
}

TEST_F(SignOutTest, PageHooksResetInTheirOrder) {
  // The first page load after start leaves everything alone.
  installer_->install(shared_->tokens(), 3);
  resets_->watch(*shared_);
  cloud::account_renderer_loading(ctx_->states());
  EXPECT_TRUE(resets_->calls.empty());
  EXPECT_TRUE(shared_->tokens().permit().ok());

  // From the second load on the resets run. "account" leads the list because the first recorded
  // reset already finds the generation changed.
  cloud::account_renderer_loading(ctx_->states());
  EXPECT_EQ(resets_->calls, (Calls{"account", "mailbox", "company_account", "device_setup", "document_setup",
                                   "chat_port", "session_actions", "identities", "login", "lifetime"}));
  EXPECT_TRUE(credential_stored());

  resets_->calls.clear();
  // The load ended the previous lifetime. Without a new one `watch` would get no permit.
  installer_->install(shared_->tokens(), 4);
  resets_->watch(*shared_);
  cloud::account_renderer_unavailable(ctx_->states());
  EXPECT_EQ(resets_->calls, (Calls{"mailbox", "company_account", "device_setup", "document_setup", "chat_port",
                                   "account", "session_actions", "identities", "login", "lifetime"}));
  // A page going away signs nobody out of the stored credential.
  EXPECT_TRUE(credential_stored());

  // With no cloud state registered, both hooks must simply return.
  StatesOnlyContext empty;
  cloud::account_renderer_loading(empty.states());
  cloud::account_renderer_unavailable(empty.states());
}

TEST_F(SignOutTest, AccountCommandsAnswerUnavailableFromMainOnly) {
  installer_->install(shared_->tokens(), 3);
  const auto main_only = NativeError::invalid("Account controls belong to the main app.").to_json();
  const auto unavailable = Json::parse(R"({"phase":"unavailable"})");
  const std::string id = "3f2b8c1d-9a4e-4b7f-8c2d-1e5f6a7b8c9d";
  // Shared with the pending attempt through its observer, so the test can see a cancellation from
  // outside.
  auto control = std::make_shared<cloud::auth_login::Control>(cloud::auth_login::LoginPhase::Authorizing);
  shared_->account().begin(cloud::auth_ui::Pending{id, std::nullopt, cloud::auth_login::LoginObserver(control)});

  auto status = invoke(catalogue::CommandId::cloud_account_status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value(), unavailable);
  EXPECT_EQ(invoke(catalogue::CommandId::cloud_account_status, nlohmann::json::object(), "settings").error(),
            main_only);

  struct Row {
    std::string id;
    std::string window;
    Json want;
  };
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string twentieth = id;
  // Index 19 is the first digit of the fourth group, the UUID variant, which allows 8, 9, a or b.
  // Changing 8 to c keeps the length and the hex digits valid, so this row tests the variant
  // alone.
  twentieth[19] = 'c';
  const auto invalid = NativeError::invalid("Invalid account attempt.").to_json();
  const Row rows[] = {
      {upper, "main", invalid},
      {id.substr(0, 35), "main", invalid},
      {twentieth, "main", invalid},
      {id, "browser-controls", main_only},
      // Well formed but no such attempt: nothing changes.
      {"4f2b8c1d-9a4e-4b7f-8c2d-1e5f6a7b8c9d", "main", unavailable},
  };
  for (const auto& row : rows) {
    auto got = invoke(catalogue::CommandId::cloud_account_cancel, {{"attemptId", row.id}}, row.window);
    EXPECT_EQ(got.ok() ? got.value() : got.error(), row.want) << row.id << " " << row.window;
    // Checked after every row, since a refused or unmatched id must leave the pending attempt
    // running.
    EXPECT_FALSE(control->cancelled()) << row.id;
  }
  // The matching id cancels the attempt; the answer stays unavailable.
  auto matched = invoke(catalogue::CommandId::cloud_account_cancel, {{"attemptId", id}});
  ASSERT_TRUE(matched.ok());
  EXPECT_EQ(matched.value(), unavailable);
  EXPECT_TRUE(control->cancelled());
  // Nothing of the account was consulted: the stored credential was never read.
  EXPECT_EQ(secrets_->finds, 0);
}

// As the page's request arrives: the dispatcher decodes it against the
// catalogue, so the calling window must be among the arguments it hands on.
// Only the exact label "main" holds the account controls; sign-out comes
// from any web view.
TEST_F(SignOutTest, TheCallingWindowDecidesThroughTheDispatcher) {
  RunningContext page;
  page.states().manage(shared_);
  start_worker();
  const Json main_only = NativeError::invalid("Account controls belong to the main app.").to_json();
  const Json unavailable = Json::parse(R"({"phase":"unavailable"})");
  // From "main", a start passes the window check and then stops here, as no sign-in is configured.
  const Json no_protocol = cloud::auth_verifier::unavailable().to_json();
  const Json cancel_args = {{"attemptId", "3f2b8c1d-9a4e-4b7f-8c2d-1e5f6a7b8c9d"}};
  struct Row {
    std::string command;
    Json args;
    std::string window;
    bool ok;
    Json want;
  };
  std::vector<Row> rows;
  // Seven labels with four commands give 28 rows. The near misses differ from "main" by case, a
  // trailing space or a suffix, so a check that trims, folds case or compares prefixes would fail.
  for (const std::string window : {"main", "settings", "Main", "main ", "main2", "browser-controls", ""}) {
    const bool main = window == "main";
    rows.push_back({"cloud_account_status", Json::object(), window, main, main ? unavailable : main_only});
    rows.push_back({"cloud_account_cancel", cancel_args, window, main, main ? unavailable : main_only});
    rows.push_back({"cloud_account_start", Json::object(), window, false,
                    main ? no_protocol : main_only});
    rows.push_back({"cloud_sign_out", Json::object(), window, true, Json(nullptr)});
  }
  std::uint64_t epoch = 3;
  for (const auto& row : rows) {
    const bool sign_out = row.command == "cloud_sign_out";
    // Stores a new record before each sign-out. Otherwise the check below would pass from the
    // second sign-out on even if nothing were cleared.
    if (sign_out) installer_->install(shared_->tokens(), ++epoch);
    auto got = dispatch_and_wait(table_, page, row.command, row.args, row.window);
    EXPECT_EQ(got.ok(), row.ok) << row.command << " from \"" << row.window << "\"";
    EXPECT_EQ(got.ok() ? got.value() : got.error(), row.want) << row.command << " from \"" << row.window << "\"";
    if (sign_out) {
      EXPECT_FALSE(credential_stored()) << "signed out from \"" << row.window << "\"";
    }
  }
}

}  // namespace
}  // namespace velmar::test
