/*
 * Checks when a company snapshot verified under a lease is accepted and for how long it stays
 * usable. The fixture builds snapshot text and leases from one hand-moved clock, sends the text
 * through the real decoder and passes the result to verify_snapshot with rules that share that
 * clock. Tests then move the clock, end the lifetime or compare leases, and look at snapshot() and
 * expires_at() again, because a verified directory is judged anew at each call.
 */
#include "company_directory/verified_directory.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "company/uuid_forms.hpp"
#include "company_directory/lease_kit.hpp"
#include "company_directory/snapshot_text.hpp"

namespace velmar::company_directory::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;


// The text must be a valid UUID, since the parse result is dereferenced unchecked.
trust::Uuid id(const char* text) { return *company::parse_uuid_text(text); }

class VerifiedDirectory : public ::testing::Test {
 protected:
  // Declared before `rules`, which copies this pointer when it is built. A test that swaps the
  // clock has to set rules.clock as well, or the two would tell different times.
  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
  DirectoryRules rules{clock};

  // Issued a second ago, ending `ahead_ms` from now.
  SnapshotText text(std::int64_t ahead_ms = 90'000) const {
    const auto now = static_cast<std::uint64_t>(clock->now());
    return {kCompany, {{kOwner, "owner"}, {kUser, "admin"}}, now - 1'000, now + ahead_ms};
  }
  // The text must still decode after a test has changed it, so that a refusal comes from
  // verify_snapshot and not from the decoder.
  AccountDirectorySnapshot snapshot(const SnapshotText& t) const {
    return *trust::directory::decode(snapshot_json(t).dump());
  }
  // Overwrites whatever expires_at the spec carries, which is why the specs in these tests leave
  // it unset.
  std::shared_ptr<const cloud::TokenLease> lease(std::chrono::milliseconds left, LeaseSpec spec = {}) const {
    spec.expires_at = clock->wall() + left;
    return lease_of(std::move(spec));
  }
  Result<VerifiedCompanyDirectory, NativeError> verify(const SnapshotText& t,
                                                       std::shared_ptr<const cloud::TokenLease> under,
                                                       const char* company = kCompany) const {
    return verify_snapshot(snapshot(t), id(company), std::move(under), rules);
  }
};

// Each case departs in one respect from an arrangement that is accepted, and all must give the
// same code and message, so a refusal does not tell its reason.
TEST_F(VerifiedDirectory, RefusesWhatADeviceMustNotActOn) {
  struct Case {
    std::string name;
    SnapshotText snapshot;
    LeaseSpec lease;
    const char* company = kCompany;
  };
  auto with = [&](auto change) {
    SnapshotText t = text();
    change(t);
    return t;
  };
  auto unbound = LeaseSpec{};
  unbound.binding = nullptr;
  auto not_a_user = LeaseSpec{};
  not_a_user.binding = binding_of("not-a-uuid");
  auto outsider = LeaseSpec{};
  outsider.binding = binding_of(kPeer);
  // The times are chosen so that one rule fails at a time. The long window runs from 1,000 ms ago
  // to 119,001 ms ahead: it still holds the present, and only its length of 120,001 ms is wrong.
  // The future one starts 1,000 ms ahead and is 89,000 ms long, well within the limit.
  const Case cases[] = {
      {"an invited member", with([](SnapshotText& t) { t.members.push_back({kPeer, "member", "invited"}); }), {}},
      {"a removed member", with([](SnapshotText& t) { t.members.push_back({kPeer, "member", "removed"}); }), {}},
      {"the signed-in user only invited",
       with([](SnapshotText& t) { t.members[1].state = "invited"; }), {}},
      {"another company", text(), {}, kOtherCompany},
      {"staging", with([](SnapshotText& t) { t.environment = "staging"; }), {}},
      {"a window over two minutes", with([](SnapshotText& t) { t.expires_at = t.issued_at + 120'001; }), {}},
      {"issued in the future", with([](SnapshotText& t) { t.issued_at += 2'000; }), {}},
      {"a lease without a binding", text(), unbound},
      {"a binding whose user is no id", text(), not_a_user},
      {"the signed-in user not a member", text(), outsider},
  };
  for (const auto& c : cases) {
    auto out = verify(c.snapshot, lease(minutes(20), c.lease), c.company);
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error().code, NativeError::Code::CloudUnauthenticated) << c.name;
    EXPECT_EQ(out.error().message, kSignIn) << c.name;
  }
  // Without this the cases above could all be refused for some fault they share.
  EXPECT_TRUE(verify(text(), lease(minutes(20))).ok()) << "the unchanged snapshot is accepted";
}

// The end is the smaller of the two remaining times: 90 s against 20 minutes gives 90,000 ms, and
// 90 s against 30 s gives 30,000 ms.
TEST_F(VerifiedDirectory, EndsAtTheEarlierOfItsWindowAndItsLease) {
  struct Case {
    std::string name;
    milliseconds lease_left;
    std::int64_t window_ms;
    std::int64_t usable_for_ms;
  };
  const Case cases[] = {
      {"the window first", minutes(20), 90'000, 90'000},
      {"the lease first", seconds(30), 90'000, 30'000},
  };
  for (const auto& c : cases) {
    // The case before moved its clock past the end, so each one gets a new clock, put into the
    // rules too.
    clock = std::make_shared<HandClock>();
    rules.clock = clock;
    auto verified = verify(text(c.window_ms), lease(c.lease_left));
    ASSERT_TRUE(verified.ok()) << c.name;
    // Worked out before the clock moves, as an absolute wall time in milliseconds.
    const auto end = static_cast<std::uint64_t>(clock->now() + c.usable_for_ms);
    ASSERT_TRUE(verified->expires_at().ok()) << c.name;
    EXPECT_EQ(*verified->expires_at(), end) << c.name;

    clock->pass(c.usable_for_ms - 1);
    ASSERT_TRUE(verified->snapshot().ok()) << c.name << ": usable to the last millisecond";
    EXPECT_LE(*verified->expires_at(), (*verified->snapshot())->expires_at) << c.name;
    clock->pass(1);
    EXPECT_FALSE(verified->snapshot().ok()) << c.name;
    EXPECT_FALSE(verified->expires_at().ok()) << c.name;
  }
}

TEST_F(VerifiedDirectory, SettingTheWallClockBackDoesNotStretchIt) {
  // Back before the snapshot was issued: refused at once.
  auto verified = verify(text(90'000), lease(minutes(20)));
  ASSERT_TRUE(verified.ok());
  // The snapshot was issued 1,000 ms ago, so the wall clock now reads 1,000 ms before that moment.
  clock->set_wall_by(-2'000);
  EXPECT_FALSE(verified->snapshot().ok());
  clock->set_wall_by(2'000);
  // The refusal is not remembered: once the wall clock is right again, the same object is usable.
  EXPECT_TRUE(verified->snapshot().ok());

  // Back by a little while time runs on: the window still ends on the
  // monotonic clock, although the wall clock reads inside it.
  clock->set_wall_by(-500);
  // The monotonic clock has now run 89,999 ms of the 90,000, while the wall clock shows only
  // 89,499. One more millisecond ends the directory on the monotonic clock alone.
  clock->pass(89'999);
  EXPECT_TRUE(verified->snapshot().ok());
  EXPECT_LE(*verified->expires_at(), (*verified->snapshot())->expires_at);
  clock->pass(1);
  EXPECT_FALSE(verified->snapshot().ok()) << "the wall clock reads 500 ms inside the window";

  // Before 1970 nothing can be verified.
  clock->set_wall_by(-clock->now() - 1);
  auto early = verify_snapshot(snapshot(text()), id(kCompany), lease(minutes(20)), rules);
  EXPECT_FALSE(early.ok());
}

TEST_F(VerifiedDirectory, SignOutEndsEveryCopyAtOnce) {
  LeaseSpec spec;
  // The spec is copied into each lease but the lifetime is shared by pointer, so ending it here
  // reaches them all.
  auto lifetime = spec.lifetime;
  auto verified = verify(text(), lease(minutes(20), spec));
  ASSERT_TRUE(verified.ok());
  const VerifiedCompanyDirectory copy = *verified;
  ASSERT_TRUE(copy.snapshot().ok());
  lifetime->invalidate();
  EXPECT_FALSE(verified->snapshot().ok());
  EXPECT_FALSE(copy.snapshot().ok());
  EXPECT_FALSE(copy.expires_at().ok());
  EXPECT_FALSE(verify(text(), lease(minutes(20), spec)).ok()) << "nor can a new one be verified";
}

// A lease matches by serial and by the identity of its lifetime, not by being the same object.
TEST_F(VerifiedDirectory, MatchesOnlyItsOwnLeaseOfTheSameLifetime) {
  LeaseSpec spec;
  auto under = lease(minutes(20), spec);
  auto verified = verify(text(), under);
  ASSERT_TRUE(verified.ok());
  EXPECT_TRUE(verified->matches_lease(*under));
  EXPECT_TRUE(verified->matches_lease(*lease(minutes(20), spec))) << "same serial, same lifetime";
  LeaseSpec other_lifetime = spec;
  other_lifetime.lifetime = std::make_shared<cloud::AuthLifetime>();
  EXPECT_FALSE(verified->matches_lease(*lease(minutes(20), other_lifetime))) << "equal fields, another lifetime";
  LeaseSpec next = spec;
  next.serial = spec.serial + 1;
  EXPECT_FALSE(verified->matches_lease(*lease(minutes(20), next)));
}

// bounded_by returns a new value and leaves the original as it was. A bound 60 s past the deadline
// changes nothing; one 10 s from now takes over from the 90 s.
TEST_F(VerifiedDirectory, ABoundOnlyEverShortensIt) {
  auto verified = verify(text(90'000), lease(minutes(20)));
  ASSERT_TRUE(verified.ok());
  const auto later = verified->bounded_by(verified->deadline() + seconds(60));
  EXPECT_EQ(later.deadline(), verified->deadline());
  const auto sooner = verified->bounded_by(clock->monotonic() + seconds(10));
  // The bound is given in monotonic time, but the end is reported as wall time, here 10,000 ms
  // from now.
  EXPECT_EQ(*sooner.expires_at(), static_cast<std::uint64_t>(clock->now() + 10'000));
  clock->pass(10'000);
  EXPECT_FALSE(sooner.snapshot().ok());
  EXPECT_TRUE(verified->snapshot().ok());
}

}  // namespace
}  // namespace velmar::company_directory::test
