// The account screen's state: what each attempt and settled state answers,
// cancelling by exact id, the resets of a page load, and the signed-in check
// against resets that come in while it runs.
#include "cloud_account/account_controller.hpp"

#include <gtest/gtest.h>

#include "cloud/run_task.hpp"
#include "cloud_account/token_manager.hpp"

namespace velmar::test {
namespace {

namespace asio = boost::asio;
using cloud::auth_login::Control;
using cloud::auth_login::LoginObserver;
using cloud::auth_login::LoginPhase;
using cloud::auth_ui::AccountController;
using cloud::auth_ui::AccountSnapshot;
using cloud::auth_ui::Pending;
using cloud::auth_ui::Restore;
using Kind = AccountSnapshot::Kind;

// At 36 characters this id lets the cancel cases cut it to 35, lengthen it to 37 or change its
// first digit.
constexpr const char* kAttempt = "3f2b8c1d-9a4e-4b7f-8c2d-1e5f6a7b8c9d";

std::string snapshot_of(AccountController& account) { return account.snapshot().to_json().dump(); }

// Returns the same control that the pending record's observer is built on, so a test can see on
// the control itself what a call to the controller did to the attempt.
std::shared_ptr<Control> begin_login(AccountController& account, LoginPhase phase,
                                     std::optional<std::string> code = std::nullopt) {
  auto control = std::make_shared<Control>(phase);
  account.begin(Pending{kAttempt, std::move(code), LoginObserver(control)});
  return control;
}

// This snapshot alone does not make the controller answer signed in: settle also needs a lifetime
// that still holds.
AccountSnapshot signed_in() {
  auto s = AccountSnapshot::of(Kind::SignedIn);
  s.crypto = "crypto_setup_required";
  return s;
}

TEST(AccountSnapshotOfAttempts, EachSignInPhaseAnswersItsStageOrEnd) {
  struct Row {
    LoginPhase phase;
    const char* json;
  };
  // Left open inside the stage string on purpose. A row such as preparing"} closes both the string
  // and the object, giving {"phase":"working","attemptId":"3f2b…","stage":"preparing"}.
  const std::string working = std::string(R"({"phase":"working","attemptId":")") + kAttempt + R"(","stage":")";
  // Installed still reads as the installing stage, so the phase by itself does not make the
  // account signed in. The last three rows are ends, and their JSON carries no attempt id.
  const Row rows[] = {
      {LoginPhase::Preparing, "preparing\"}"},
      {LoginPhase::Authorizing, "authorizing\"}"},
      {LoginPhase::WaitingForBrowser, "waiting_for_browser\",\"confirmationCode\":\"BCDF-GHJK\"}"},
      // The code is shown only while the browser step waits.
      {LoginPhase::Verifying, "verifying\"}"},
      {LoginPhase::Bootstrapping, "bootstrapping\"}"},
      {LoginPhase::Installing, "installing\"}"},
      {LoginPhase::Installed, "installing\"}"},
      {LoginPhase::Cancelled, R"({"phase":"cancelled"})"},
      {LoginPhase::Expired, R"({"phase":"expired"})"},
      {LoginPhase::Failed, R"({"phase":"failed"})"},
  };
  for (const auto& row : rows) {
    AccountController account;
    // Each row gets the confirmation code, so its absence from the other stages is the
    // controller's choice and not a missing input.
    begin_login(account, row.phase, "BCDF-GHJK");
    // A row that starts with a brace is already the whole JSON; the others are only the tail of
    // the working text.
    const std::string want = row.json[0] == '{' ? row.json : working + row.json;
    EXPECT_EQ(snapshot_of(account), want) << static_cast<int>(row.phase);
  }
}

TEST(AccountSnapshotOfSettledStates, SignedInOnlyWhileItsLifetimeHolds) {
  AccountController account;
  EXPECT_EQ(snapshot_of(account), R"({"phase":"signed_out"})");
  auto lifetime = std::make_shared<cloud::AuthLifetime>();
  account.settle(signed_in(), lifetime);
  EXPECT_EQ(snapshot_of(account), R"({"phase":"signed_in","crypto":"crypto_setup_required"})");
  // Nothing tells the controller about this. The next snapshot has to find out from the lifetime
  // itself, so an answer remembered from the settle would fail here.
  lifetime->invalidate();
  EXPECT_EQ(snapshot_of(account), R"({"phase":"signed_out"})");
  // Signed in without any recorded lifetime is not signed in either.
  account.settle(signed_in());
  EXPECT_EQ(snapshot_of(account), R"({"phase":"signed_out"})");
  // These ends are settled without a lifetime and keep their kind; only signed in depends on one.
  for (Kind kind : {Kind::Cancelled, Kind::Expired, Kind::Failed}) {
    account.settle(AccountSnapshot::of(kind));
    EXPECT_EQ(account.snapshot().kind, kind);
  }
}

TEST(AccountCancel, OnlyTheExactIdCancelsAndASettledSignInStays) {
  struct Row {
    LoginPhase phase;
    std::string id;
    const char* json_phase;
  };
  const std::string id = kAttempt;
  // The near misses are a prefix, a longer id and one changed digit, so a comparison by prefix or
  // by length would cancel wrongly. The last two rows use the exact id and show that a finished
  // attempt is not turned into a cancelled one.
  const Row rows[] = {
      {LoginPhase::WaitingForBrowser, id, "cancelled"},
      {LoginPhase::WaitingForBrowser, id.substr(0, 35), "working"},
      {LoginPhase::WaitingForBrowser, id + "0", "working"},
      {LoginPhase::WaitingForBrowser, "4f2b8c1d-9a4e-4b7f-8c2d-1e5f6a7b8c9d", "working"},
      {LoginPhase::Installed, id, "working"},
      {LoginPhase::Failed, id, "failed"},
  };
  for (const auto& row : rows) {
    AccountController account;
    auto control = begin_login(account, row.phase);
    account.cancel(row.id);
    EXPECT_EQ(account.snapshot().to_json()["phase"], row.json_phase) << row.id << " " << static_cast<int>(row.phase);
    // The snapshot could say cancelled while the work ran on, so the control is checked too, and
    // it must stay untouched in the rows where the id or the phase rules a cancel out.
    EXPECT_EQ(control->cancelled(), std::string(row.json_phase) == "cancelled");
  }
}

TEST(AccountCancel, ARestoreEndsItsLifetimeOnlyWhileCurrent) {
  asio::io_context io;
  cloud::token::TokenManager tokens(io.get_executor());
  // The lambda returns its own copy of the shared pointer, so current goes on naming this lifetime
  // after the manager's is replaced further down.
  auto current = tokens.state([](cloud::token::TokenState& s) { return s.lifetime; });

  AccountController account;
  Restore restore{&tokens, current};
  // Taken before the restore is moved into the pending record, because the test reads the flag
  // after the cancel.
  auto flag = restore.cancelled;
  account.begin(Pending{kAttempt, std::nullopt, std::move(restore)});
  EXPECT_EQ(snapshot_of(account), std::string(R"({"phase":"working","attemptId":")") + kAttempt +
                                      R"(","stage":"restoring"})");
  account.cancel(kAttempt);
  EXPECT_TRUE(flag->load());
  EXPECT_TRUE(current->invalidated());
  EXPECT_EQ(snapshot_of(account), R"({"phase":"cancelled"})");

  // A restore of a lifetime that is no longer current leaves the new one.
  auto newer = std::make_shared<cloud::AuthLifetime>();
  // From here the manager holds a lifetime that the next restore does not name; that restore still
  // carries the old one, already ended.
  tokens.state([&](cloud::token::TokenState& s) {
    s.lifetime = newer;
    return true;
  });
  account.begin(Pending{kAttempt, std::nullopt, Restore{&tokens, current}});
  account.invalidate();
  // Ending whatever the manager holds at the moment would sign out a session this restore never
  // belonged to.
  EXPECT_FALSE(newer->invalidated());
  EXPECT_EQ(snapshot_of(account), R"({"phase":"signed_out"})");
}

TEST(AccountPageLoads, TheFirstLoadKeepsStateEveryLaterLoadResets) {
  AccountController account;
  // On an untouched controller the first load reports no reset and leaves the generation at 0.
  EXPECT_FALSE(account.renderer_loading());
  EXPECT_EQ(account.generation(), 0u);
  account.settle(AccountSnapshot::of(Kind::Failed));
  // Later loads report a reset and raise the generation by one, 0 to 1 and then 2, even when there
  // is nothing left to clear. The settled failure does not survive the first of them.
  EXPECT_TRUE(account.renderer_loading());
  EXPECT_EQ(account.generation(), 1u);
  EXPECT_EQ(snapshot_of(account), R"({"phase":"signed_out"})");
  EXPECT_TRUE(account.renderer_loading());
  EXPECT_EQ(account.generation(), 2u);

  // A first load while a sign-in runs ends it.
  AccountController during;
  auto control = begin_login(during, LoginPhase::Authorizing);
  EXPECT_TRUE(during.renderer_loading());
  EXPECT_TRUE(control->cancelled());
  EXPECT_EQ(snapshot_of(during), R"({"phase":"signed_out"})");

  // Neither does a reset before the first load count as pristine.
  AccountController reset;
  reset.invalidate();
  EXPECT_TRUE(reset.renderer_loading());
  // The invalidate counts as 1 and the load as 2; an untouched controller would still be at 0
  // after its first load.
  EXPECT_EQ(reset.generation(), 2u);
}

class SignedInCheck : public ::testing::Test {
 protected:
  // A signed-in state over the token manager's current lifetime.
  void sign_in() {
    // Reads the manager's lifetime at the time of the call, so a test that swaps the lifetime has
    // to do so before signing in.
    lifetime_ = tokens_.state([](cloud::token::TokenState& s) { return s.lifetime; });
    account_.settle(signed_in(), lifetime_);
  }
  // Inside this class the short name SignedInCheck means the fixture, so the callback type needs
  // its namespace. A run that yields nothing becomes an empty string, which matches no expected
  // JSON and so fails the comparison.
  std::string check(cloud::auth_ui::SignedInCheck fn) {
    auto got = run_task<AccountSnapshot>([&]() { return account_.checked_status(tokens_, fn); });
    return got ? got->to_json().dump() : "";
  }

  // Declared ahead of tokens_, which takes its executor: members are built in this order and
  // destroyed in reverse, so the context outlives the manager.
  asio::io_context io_;
  cloud::token::TokenManager tokens_{io_.get_executor()};
  AccountController account_;
  std::shared_ptr<cloud::AuthLifetime> lifetime_;
  // Tells a check that ran and passed from one that was skipped, which the returned snapshot alone
  // may not show.
  int checks_ = 0;
  // A coroutine lambda reads its captures from the closure object, so the closure must stay alive
  // until the co_return.
  cloud::auth_ui::SignedInCheck passing_ = [this](const cloud::AuthPermit&) -> asio::awaitable<Result<Ok, NativeError>> {
    ++checks_;
    co_return Ok{};
  };
};

TEST_F(SignedInCheck, PassingCheckKeepsTheStateAndOnlySignedInIsChecked) {
  // Nobody is signed in yet, so the stored state is answered as it is and the count stays 0.
  EXPECT_EQ(check(passing_), R"({"phase":"signed_out"})");
  EXPECT_EQ(checks_, 0);
  sign_in();
  EXPECT_EQ(check(passing_), R"({"phase":"signed_in","crypto":"crypto_setup_required"})");
  EXPECT_EQ(checks_, 1);
  EXPECT_FALSE(lifetime_->invalidated());
}

TEST_F(SignedInCheck, ARefusedPermitSignsOutWithoutChecking) {
  sign_in();
  // A blocked manager refuses the permit, and the check needs one to run. The answer is signed
  // out, not failed as it is when the check itself goes wrong.
  tokens_.state([](cloud::token::TokenState& s) {
    s.blocked = true;
    return true;
  });
  EXPECT_EQ(check(passing_), R"({"phase":"signed_out"})");
  EXPECT_EQ(checks_, 0);
}

TEST_F(SignedInCheck, AFailedCheckOrLostPermitEndsTheLifetimeAsFailed) {
  const std::vector<cloud::auth_ui::SignedInCheck> failing = {
      [](const cloud::AuthPermit&) -> asio::awaitable<Result<Ok, NativeError>> {
        co_return fail(NativeError::busy("Account requests"));
      },
      // The check passes, but the lifetime ended while it ran.
      [this](const cloud::AuthPermit&) -> asio::awaitable<Result<Ok, NativeError>> {
        // Reads the member when the check runs, so it ends the lifetime of the latest sign_in and
        // not one from an earlier pass.
        lifetime_->invalidate();
        co_return Ok{};
      },
  };
  for (const auto& fn : failing) {
    // The pass before ended its lifetime, and signing in over an ended one would answer signed
    // out. Each pass therefore puts in a fresh one before sign_in picks it up.
    tokens_.state([](cloud::token::TokenState& s) {
      s.lifetime = std::make_shared<cloud::AuthLifetime>();
      return true;
    });
    sign_in();
    // Read after the swap and the sign-in, so only the check's own effect is counted: from 5, the
    // generation may end at 5 or 6 but not 7.
    const auto before = tokens_.state([](cloud::token::TokenState& s) { return s.generation; });
    EXPECT_EQ(check(fn), R"({"phase":"failed"})");
    EXPECT_TRUE(lifetime_->invalidated());
    // The failure must also be stored, not just returned to the caller that asked for the check.
    EXPECT_EQ(snapshot_of(account_), R"({"phase":"failed"})");
    // The permit's own lifetime was current at most once: ended once.
    EXPECT_LE(tokens_.state([](cloud::token::TokenState& s) { return s.generation; }), before + 1);
  }
}

TEST_F(SignedInCheck, AResetWhileCheckingDropsTheOutcome) {
  sign_in();
  // Resetting from inside the check places the reset between its start and its result without a
  // second thread. The error returned next would otherwise settle the state as failed and end the
  // lifetime.
  auto resetting = [this](const cloud::AuthPermit&) -> asio::awaitable<Result<Ok, NativeError>> {
    account_.invalidate();
    co_return fail(NativeError::busy("Account requests"));
  };
  EXPECT_EQ(check(resetting), R"({"phase":"signed_out"})");
  // The failure did not end the lifetime: the reset came first.
  EXPECT_FALSE(lifetime_->invalidated());
}

}  // namespace
}  // namespace velmar::test
