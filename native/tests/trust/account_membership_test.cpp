// Account membership and pins on a monotonic clock moved by hand: the
// deadline holds when the wall clock passed in is set back, the order of the
// checks, the update rules and the pins an update turns stale.
#include "trust/account_membership.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "trust/directory_fixture.hpp"

namespace velmar::trust {
namespace {

using snapshot_fixture::kNow;
using snapshot_fixture::member_id;
using snapshot_fixture::snapshot_json;
using std::chrono::milliseconds;

const Uuid kAccountId = snapshot_fixture::uuid(snapshot_fixture::kAccount);
const Uuid kOwner = snapshot_fixture::uuid(member_id(0));
const Uuid kFirst = snapshot_fixture::uuid(member_id(1));
const Uuid kSecond = snapshot_fixture::uuid(member_id(2));
// Well-formed, but its id is in none of the snapshots that these tests get accepted.
const Uuid kStranger = snapshot_fixture::uuid(member_id(9));

// Stands for a wrong account or environment as well as for a user who is missing or not active.
constexpr ChatError kNotMember{ChatErrorKind::NotMember};
constexpr ChatError kExpired{ChatErrorKind::Expired};
constexpr ChatError kChanged{ChatErrorKind::MembershipChanged};

// Folds a result into an optional: empty for success, otherwise the error. One EXPECT_EQ can then
// check both that a call failed and why; the value of a success is dropped.
template <class T>
std::optional<ChatError> error_of(const Result<T, ChatError>& r) {
  if (r.ok()) return std::nullopt;
  return r.error();
}

class Membership : public ::testing::Test {
 protected:
  // Puts the membership on the fixture's clock. Its monotonic deadline counts from the clock's
  // reading at this call, so a membership made after an advance gets its full remaining time from
  // there.
  AccountMembership make(const Json& json, std::uint64_t now = kNow) {
    auto made = AccountMembership::from_verified_snapshot(snapshot_fixture::decoded(json), now, clock_);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(made.ok());
    return std::move(made).value();
  }
  // Shared with every membership the test makes, so one advance ages them all. It stands still
  // unless a test moves it.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(Membership, TheMonotonicDeadlineHoldsWhenTheWallClockIsSetBack) {
  Json json = snapshot_json();
  json["issued_at"] = kNow;
  // With issue and acceptance both at kNow, 500 ms remain, which becomes the deadline on the
  // monotonic clock.
  json["expires_at"] = kNow + 500;
  AccountMembership membership = make(json);
  // Made while the membership is still valid, so that the expired answer for the pin further down
  // comes from the passing of time and not from a bad pin.
  const MembershipPin pin = membership.pin_users(Environment::production, kAccountId, kFirst, kSecond, kNow).value();

  // One millisecond is left, and the next step of one reaches the deadline exactly. Access
  // therefore ends at the deadline itself, not after it.
  clock_->advance(milliseconds(499));
  EXPECT_TRUE(membership.authorize_user(Environment::production, kAccountId, kFirst, kNow).ok());
  clock_->advance(milliseconds(1));
  // The wall clock passed in still reads the moment of acceptance, as after
  // the user set the system clock back by half a second.
  EXPECT_EQ(error_of(membership.authorize_user(Environment::production, kAccountId, kFirst, kNow)), kExpired);
  EXPECT_EQ(error_of(membership.pin_users(Environment::production, kAccountId, kFirst, kSecond, kNow)), kExpired);
  EXPECT_EQ(error_of(membership.check_pin(pin, kNow)), kExpired);

  // The wall clock alone ends it too, whatever the monotonic clock says.
  AccountMembership fresh = make(json);
  // This membership was made after the clock had moved by 500 ms, so its own monotonic deadline is
  // still 500 ms away. Only the wall time passed in can be the cause here.
  EXPECT_EQ(error_of(fresh.authorize_user(Environment::production, kAccountId, kFirst, kNow + 500)), kExpired);
  EXPECT_EQ(error_of(fresh.authorize_user(Environment::production, kAccountId, kFirst, kNow - 1)), kExpired)
      << "before issued_at";
}

TEST_F(Membership, AFailedSnapshotBuildsNothingAndIsMappedToTheChatErrors) {
  struct Case {
    const char* why;
    std::function<void(Json&)> change;
    ChatErrorKind kind;
  };
  // The cases cover the three errors of validate: Limit becomes LimitReached, Stale becomes
  // Expired and Invalid becomes NotMember. The first adds ids 3 to 100, which is 98 members, to
  // the three already listed and so reaches 101.
  const Case cases[] = {
      {"101 members", [](Json& j) { for (unsigned n = 3; n <= 100; ++n) j["members"].push_back(snapshot_fixture::member_json(n)); },
       ChatErrorKind::LimitReached},
      {"expired", [](Json& j) { j["expires_at"] = kNow; }, ChatErrorKind::Expired},
      {"two owners", [](Json& j) { j["members"][1]["role"] = "owner"; }, ChatErrorKind::NotMember},
  };
  for (const Case& c : cases) {
    Json json = snapshot_json();
    c.change(json);
    // The fixture decodes the record first, so the refusal comes from the validation done while
    // the membership is built.
    auto made = AccountMembership::from_verified_snapshot(snapshot_fixture::decoded(json), kNow, clock_);
    ASSERT_FALSE(made.ok()) << c.why;
    EXPECT_EQ(made.error().kind, c.kind) << c.why;
  }
}

TEST_F(Membership, AuthorizesOnlyActiveUsersAndChecksTheScopeFirst) {
  // Five people, ids 0 to 4: the owner, an admin, an active member, one invited and one removed.
  // The snapshot is for staging, which makes production the wrong environment in this test.
  Json json = snapshot_json(4);
  json["members"][1]["role"] = "admin";
  json["members"][3]["state"] = "invited";
  json["members"][4]["state"] = "removed";
  json["environment"] = "staging";
  const AccountMembership membership = make(json);
  // A well-formed version 4 UUID, so it is refused for not matching and not for its form.
  const Uuid other_account = snapshot_fixture::uuid("2c5f39cb-30b2-4f2e-9d6b-2c3d4e5f6071");
  struct Case {
    const char* why;
    Environment environment;
    Uuid account;
    Uuid user;
    std::uint64_t now;
    std::optional<ChatError> error;
  };
  // Cases with two faults fix the order. At kNow + 600,000 the snapshot, which ends at kNow +
  // 60,000, is long expired. A wrong scope still answers NotMember, so scope comes before the
  // window; a stranger answers Expired, so the window comes before the user.
  const Case cases[] = {
      {"the active owner", Environment::staging, kAccountId, kOwner, kNow, std::nullopt},
      {"an active admin", Environment::staging, kAccountId, kFirst, kNow, std::nullopt},
      {"an active member", Environment::staging, kAccountId, kSecond, kNow, std::nullopt},
      {"an invited member", Environment::staging, kAccountId, snapshot_fixture::uuid(member_id(3)), kNow, kNotMember},
      {"a removed member", Environment::staging, kAccountId, snapshot_fixture::uuid(member_id(4)), kNow, kNotMember},
      {"a user not in the table", Environment::staging, kAccountId, kStranger, kNow, kNotMember},
      {"the wrong environment, even once expired", Environment::production, kAccountId, kOwner, kNow + 600'000,
       kNotMember},
      {"another account, even once expired", Environment::staging, other_account, kOwner, kNow + 600'000, kNotMember},
      {"expired, even for a stranger", Environment::staging, kAccountId, kStranger, kNow + 600'000, kExpired},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(membership.authorize_user(c.environment, c.account, c.user, c.now)), c.error) << c.why;
}

TEST_F(Membership, PinsTwoActiveUsersTheSameOneTwiceIncluded) {
  Json json = snapshot_json();
  // This is kSecond, who is listed but no longer active; the pin that names them below must fail
  // just as one with a stranger does.
  json["members"][2]["state"] = "removed";
  const AccountMembership membership = make(json);
  auto pin = membership.pin_users(Environment::production, kAccountId, kOwner, kFirst, kNow);
  ASSERT_TRUE(pin.ok());
  // A pin copies the account, the revision, the snapshot's expiry, both users in the order given
  // and the environment. These are the values that check_pin later holds against the membership.
  EXPECT_EQ(*pin, (MembershipPin{kAccountId, 7, kNow + 60'000, kOwner, kFirst, Environment::production}));
  EXPECT_TRUE(membership.pin_users(Environment::production, kAccountId, kFirst, kFirst, kNow).ok());
  EXPECT_EQ(error_of(membership.pin_users(Environment::production, kAccountId, kFirst, kSecond, kNow)), kNotMember);
  // Here the first user is the bad one and the second is active; in the line above it is the other
  // way round.
  EXPECT_EQ(error_of(membership.pin_users(Environment::production, kAccountId, kStranger, kFirst, kNow)), kNotMember);
  EXPECT_EQ(error_of(membership.pin_users(Environment::staging, kAccountId, kFirst, kFirst, kNow)), kNotMember);
}

struct UpdateCase {
  const char* why;
  // May be empty in the pin test below, where it means that no update is made at all.
  std::function<void(Json&)> change;
  std::optional<ChatError> error;
};

TEST_F(Membership, AcceptsOnlyANewerSnapshotOfTheSameAccount) {
  // Under an equal revision the members must be identical and the expiry may stay or move later,
  // never earlier. A higher revision may drop members and shorten the expiry, but issued_at may
  // not go back even then.
  const UpdateCase cases[] = {
      {"the same snapshot again", [](Json&) {}, std::nullopt},
      {"the same revision and members, a later expiry", [](Json& j) { j["expires_at"] = kNow + 90'000; }, std::nullopt},
      {"the same revision, an earlier expiry", [](Json& j) { j["expires_at"] = kNow + 30'000; }, kChanged},
      {"the same revision, one name changed", [](Json& j) { j["members"][1]["name"] = "Renamed"; }, kChanged},
      {"the same revision, one state changed", [](Json& j) { j["members"][1]["state"] = "invited"; }, kChanged},
      {"a lower revision", [](Json& j) { j["revision"] = 6; }, kChanged},
      {"an earlier issued_at",
       [](Json& j) {
         // The higher revision passes the revision rule, which leaves the earlier issued_at as the
         // reason for the refusal.
         j["revision"] = 8;
         j["issued_at"] = kNow - 1'001;
       },
       kChanged},
      {"a higher revision with fewer members and an earlier expiry",
       [](Json& j) {
         j["revision"] = 8;
         j["members"].erase(2);
         // 10,000 ms is well short of the 60,000 held. Under revision 7 this would be refused, as
         // the earlier case with 30,000 shows.
         j["expires_at"] = kNow + 10'000;
       },
       std::nullopt},
      {"another account", [](Json& j) { j["account_id"] = "2c5f39cb-30b2-4f2e-9d6b-2c3d4e5f6071"; }, kChanged},
      {"another environment", [](Json& j) { j["environment"] = "staging"; }, kChanged},
      {"101 members",
       [](Json& j) {
         j["revision"] = 8;
         for (unsigned n = 3; n <= 100; ++n) j["members"].push_back(snapshot_fixture::member_json(n));
       },
       ChatError{ChatErrorKind::LimitReached}},
      {"an expired snapshot", [](Json& j) { j["expires_at"] = kNow; }, kExpired},
  };
  for (const UpdateCase& c : cases) {
    // Made anew for each case, because an accepted update would change what the next case starts
    // from.
    AccountMembership membership = make(snapshot_json());
    // A copy, not a reference: it has to keep the old table for comparison after the update.
    const MemberTable before = membership.members();
    Json next = snapshot_json();
    c.change(next);
    const AccountDirectorySnapshot snapshot = snapshot_fixture::decoded(next);
    // The new snapshot is validated before it is compared. The expired case has the same revision
    // and an earlier expiry, which would be MembershipChanged, yet it answers Expired.
    const auto answer = membership.update_verified_snapshot(snapshot, kNow);
    EXPECT_EQ(error_of(answer), c.error) << c.why;
    const AccountDirectorySnapshot& held = membership.snapshot();
    if (c.error) {
      EXPECT_EQ(membership.members(), before) << c.why << ": changed on failure";
      EXPECT_EQ(held.expires_at, kNow + 60'000) << c.why << ": changed on failure";
    } else {
      EXPECT_EQ(held.revision, snapshot.revision) << c.why;
      EXPECT_EQ(held.expires_at, snapshot.expires_at) << c.why;
      EXPECT_EQ(membership.members().size(), snapshot.members.size()) << c.why;
    }
  }
}

TEST_F(Membership, AnAcceptedUpdateMovesTheDeadlineAndAFailedOneKeepsIt) {
  Json json = snapshot_json();
  // The clock in this test starts at 0, so the deadline is 1,000. The refused update comes at 800
  // and the expiry is seen at 1,000.
  json["issued_at"] = kNow;
  json["expires_at"] = kNow + 1'000;
  AccountMembership membership = make(json);
  clock_->advance(milliseconds(800));
  // Refused: the deadline stays at acceptance + 1,000 ms.
  Json renamed = json;
  // A changed name under the same revision gets the update refused. Had its later expiry been
  // taken over all the same, the check at 1,000 would still succeed.
  renamed["members"][1]["name"] = "Renamed";
  renamed["expires_at"] = kNow + 5'000;
  ASSERT_EQ(error_of(membership.update_verified_snapshot(snapshot_fixture::decoded(renamed), kNow)), kChanged);
  clock_->advance(milliseconds(200));
  EXPECT_EQ(error_of(membership.authorize_user(Environment::production, kAccountId, kFirst, kNow)), kExpired);

  // Accepted at wall time kNow + 100 with expiry kNow + 2,100: 2,000 ms
  // from now on the monotonic clock.
  Json later = json;
  later["expires_at"] = kNow + 2'100;
  // The membership has already expired at this point, and a valid update revives it. The clock
  // reads 1,000, so the new deadline is 3,000: the steps below reach 2,999, where access holds,
  // and then 3,000, where it ends.
  ASSERT_TRUE(membership.update_verified_snapshot(snapshot_fixture::decoded(later), kNow + 100).ok());
  clock_->advance(milliseconds(1'999));
  EXPECT_TRUE(membership.authorize_user(Environment::production, kAccountId, kFirst, kNow).ok());
  clock_->advance(milliseconds(1));
  EXPECT_EQ(error_of(membership.authorize_user(Environment::production, kAccountId, kFirst, kNow)), kExpired);
}

TEST_F(Membership, APinIsGoodOnlyForTheRevisionAndExpiryItWasMadeWith) {
  // A pin holds revision 7 and expiry kNow + 60,000. Moving the expiry to kNow + 90,000 is an
  // accepted update under the same revision, and it still makes the pin stale.
  const UpdateCase cases[] = {
      {"no update", nullptr, std::nullopt},
      {"the same revision, members and expiry again", [](Json&) {}, std::nullopt},
      {"the same revision with a later expiry", [](Json& j) { j["expires_at"] = kNow + 90'000; }, kChanged},
      {"a new revision, both users still active", [](Json& j) { j["revision"] = 8; }, kChanged},
      {"a new revision without the second user: the revision test comes first",
       [](Json& j) {
         j["revision"] = 8;
         j["members"][2]["state"] = "removed";
       },
       kChanged},
  };
  for (const UpdateCase& c : cases) {
    AccountMembership membership = make(snapshot_json());
    const MembershipPin pin = membership.pin_users(Environment::production, kAccountId, kFirst, kSecond, kNow).value();
    // The function is empty in the first case, and calling an empty std::function throws
    // std::bad_function_call.
    if (c.change) {
      Json next = snapshot_json();
      c.change(next);
      // The update has to succeed, or the pin would be checked against the snapshot it was made
      // from.
      ASSERT_TRUE(membership.update_verified_snapshot(snapshot_fixture::decoded(next), kNow).ok()) << c.why;
    }
    EXPECT_EQ(error_of(membership.check_pin(pin, kNow)), c.error) << c.why;
  }
}

TEST_F(Membership, CheckPinChecksScopeAndWindowBeforeTheRevisionAndTheUsersAfter) {
  Json json = snapshot_json();
  AccountMembership membership = make(json);
  const MembershipPin pin = membership.pin_users(Environment::production, kAccountId, kFirst, kSecond, kNow).value();
  // Each copy differs from the good pin in one field, so the answer can be traced to that field.
  MembershipPin staging = pin;
  staging.environment = Environment::staging;
  MembershipPin stale = pin;
  stale.revision = 6;
  MembershipPin stranger = pin;
  stranger.second = kStranger;
  struct Case {
    const char* why;
    MembershipPin pin;
    std::uint64_t now;
    std::optional<ChatError> error;
  };
  // The order is scope, window, revision, users. The staging pin is also expired but answers
  // NotMember, and the old revision is reported only while the window is open.
  const Case cases[] = {
      {"another environment, even expired", staging, kNow + 600'000, kNotMember},
      {"another revision, once expired", stale, kNow + 600'000, kExpired},
      {"another revision", stale, kNow, kChanged},
      {"a second user not in the table", stranger, kNow, kNotMember},
      {"the pin as made", pin, kNow, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(membership.check_pin(c.pin, c.now)), c.error) << c.why;

  // A user removed under the same revision cannot happen (the update is
  // refused), so only a new snapshot can end a pin.
  Json removed = json;
  removed["members"][1]["state"] = "removed";
  EXPECT_EQ(error_of(membership.update_verified_snapshot(snapshot_fixture::decoded(removed), kNow)), kChanged);
  EXPECT_TRUE(membership.check_pin(pin, kNow).ok());
}

}  // namespace
}  // namespace velmar::trust
