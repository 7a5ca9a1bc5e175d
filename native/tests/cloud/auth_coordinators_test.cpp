// Sign-in and re-authentication attempts: how cancel and release settle
// them from each phase, the configured checks of this build, and the
// random request ids.
#include <gtest/gtest.h>

#include <set>

#include "cloud/auth_login.hpp"
#include "cloud/auth_protocol.hpp"
#include "cloud/auth_reauthentication.hpp"
#include "cloud/auth_verifier.hpp"
#include "support/uuid_text.hpp"

namespace velmar::cloud {
namespace {

using auth_login::LoginPhase;

// The first three phases are still open, so release or cancel turns them into Cancelled and raises
// the flag. The last three are settled and keep both their phase and a lowered flag.
TEST(LoginAttempts, CancelAndReleaseFromEachPhase) {
  struct Row {
    LoginPhase start;
    LoginPhase after_release;  // guard released (or the account screen's cancel)
    bool flag_after_release;
  };
  const Row rows[] = {
      {LoginPhase::Preparing, LoginPhase::Cancelled, true},
      {LoginPhase::WaitingForBrowser, LoginPhase::Cancelled, true},
      {LoginPhase::Installing, LoginPhase::Cancelled, true},
      {LoginPhase::Installed, LoginPhase::Installed, false},
      {LoginPhase::Expired, LoginPhase::Expired, false},
      {LoginPhase::Failed, LoginPhase::Failed, false},
  };
  for (const auto& row : rows) {
    const int start = static_cast<int>(row.start);
    // The guard lives in a block of its own, so its destructor, which does the release, has run
    // before the phase is checked.
    auto released = std::make_shared<auth_login::Control>(row.start);
    { auth_login::WorkGuard guard(released); }
    EXPECT_EQ(released->phase(), row.after_release) << start;
    EXPECT_EQ(released->cancelled(), row.flag_after_release) << start;

    // Each of the three ways to stop gets a fresh Control, because the previous one has already
    // been settled.
    auto observed = std::make_shared<auth_login::Control>(row.start);
    auth_login::LoginObserver(observed).cancel();
    EXPECT_EQ(observed->phase(), row.after_release) << start;

    // The coordinator's cancel overwrites even a settled attempt, and it
    // stays current.
    auth_login::LoginCoordinator coordinator;
    // For the Installed row the guard and the observer leave Installed with the flag down, while
    // this path ends in Cancelled with the flag up.
    auto current = std::make_shared<auth_login::Control>(row.start);
    coordinator.set_current(current);
    coordinator.cancel();
    EXPECT_EQ(current->phase(), LoginPhase::Cancelled) << start;
    EXPECT_TRUE(current->cancelled()) << start;
    EXPECT_EQ(coordinator.current(), current);
  }
}

// With no current attempt, cancel must neither create one nor take a permit: both are still free
// afterwards.
TEST(LoginAttempts, CoordinatorCancelWithoutAttemptChangesNothing) {
  auth_login::LoginCoordinator coordinator;
  coordinator.cancel();
  EXPECT_EQ(coordinator.current(), nullptr);
  EXPECT_EQ(coordinator.permits().available(), 2u);
}

TEST(ReauthenticationAttempts, ReleaseSettlesByWhetherTheChangeWasApplied) {
  struct Row {
    std::uint8_t start;
    bool applied;
    std::uint8_t after;
  };
  // Release moves phases 0 and 4 and leaves 5 and 8 alone. From 4 the result depends on the mark:
  // 6 without it, 9 with it.
  const Row rows[] = {{0, false, 6}, {4, false, 6}, {4, true, 9}, {5, false, 5}, {5, true, 5}, {8, true, 8}};
  for (const auto& row : rows) {
    auto control = std::make_shared<auth_reauthentication::Control>(row.start);
    // The mark has to be set before the guard is destroyed, since the release decides by it.
    if (row.applied) control->mark_applied();
    auth_reauthentication::ReauthenticationCoordinator coordinator;
    coordinator.set_current(control);
    EXPECT_EQ(coordinator.current(), control);
    { auth_reauthentication::WorkGuard guard(control); }
    EXPECT_EQ(control->phase(), row.after) << int(row.start) << " applied " << row.applied;
    EXPECT_TRUE(control->released());
    // A cancel that comes after the release changes nothing. The observer is a temporary, so it
    // holds no reference to the control by the time of the reset below.
    auth_reauthentication::ReauthenticationObserver(control).cancel();
    EXPECT_EQ(control->phase(), row.after);
    // The coordinator keeps no attempt alive.
    control.reset();
    EXPECT_EQ(coordinator.current(), nullptr);
  }
}

TEST(AccountProtocol, EveryConfiguredCheckIsUnavailable) {
  // Comparing the JSON covers code and message together, so both entry points must report the very
  // same error.
  const auto unavailable = auth_verifier::unavailable().to_json();
  auto client = ReauthenticationClient::configured();
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().to_json(), unavailable);
  auto ready = ensure_auth_protocol_ready();
  ASSERT_FALSE(ready.ok());
  EXPECT_EQ(ready.error().to_json(), unavailable);
}

TEST(RandomRequestId, CanonicalVersionFourTextAndFresh) {
  // A repeated id would leave the set smaller than 200. Version 4 ids carry 122 random bits, so a
  // chance repeat is not a practical concern.
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = random_request_id();
    ASSERT_TRUE(id.ok());
    EXPECT_TRUE(is_lower_uuid_v4(*id)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace velmar::cloud
