// Authorities: what from_verified_parts refuses (the ten-minute limit at its
// edges), and when two authorities are the same live one, on a clock the
// test moves, with the wall clock set back against the monotonic deadline.
#include <gtest/gtest.h>

#include <functional>

#include "document_crypto/grants.hpp"

namespace velmar::document_crypto {
namespace {

using test::failure_of;
using test::kStart;
using test::random_v4;

// A good set of parts is accepted first; then each case alters a copy of it, so a refusal can be
// put down to that alteration. The two edges of the lifetime are tried as well: more than zero and
// at most 600'000 ms.
TEST(Authority, FromVerifiedPartsRefusals) {
  const test::Share share;
  const auto& reader = share.company.devices[1];
  const AuthorityScope scope = share.scope_for(reader);
  const std::vector<Uuid> members = test::members_of(share.grant);
  // Creation time and clock are fixed here, so the four parameters are all that a case can vary.
  const auto make = [&](const AuthorityScope& s, const Grant& g, const std::vector<Uuid>& m, std::uint64_t expires) {
    return Authority::from_verified_parts(s, g, m, expires, kStart, share.clock);
  };
  // Exactly at the limit: 600'000 ms is ten minutes and is accepted, while the last case asks for
  // 600'001 and is refused.
  const auto good = make(scope, share.grant, members, kStart + 600'000);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->created_ms(), kStart);
  EXPECT_EQ(good->expires_ms(), kStart + 600'000);
  // The life is also laid on the monotonic clock as expiry less creation, here 600'000 ms from its
  // present reading. Setting the wall clock back later does not move this deadline.
  EXPECT_EQ(good->deadline(), share.clock->monotonic() + std::chrono::milliseconds(600'000));

  struct Case {
    const char* what;
    // All four parts come by reference because one case has to change two of them together.
    std::function<void(AuthorityScope&, Grant&, std::vector<Uuid>&, std::uint64_t&)> change;
    DocumentFailure failure;
  };
  const std::vector<Case> cases = {
      {"a grant without the writer's entry",
       [](AuthorityScope&, Grant& g, std::vector<Uuid>&, std::uint64_t&) { g.writer_device_id = random_v4(); },
       DocumentFailure::Refused},
      {"a grant with a version-1 id",
       [](AuthorityScope&, Grant& g, std::vector<Uuid>&, std::uint64_t&) { g.document_id[6] = 0x10; },
       DocumentFailure::Invalid},
      {"generation of version 1",
       [](AuthorityScope& s, Grant&, std::vector<Uuid>&, std::uint64_t&) { s.generation[6] = 0x10; },
       DocumentFailure::Invalid},
      {"another environment", [](AuthorityScope& s, Grant&, std::vector<Uuid>&, std::uint64_t&) { s.environment = 0; },
       DocumentFailure::Refused},
      {"another company",
       [](AuthorityScope& s, Grant&, std::vector<Uuid>&, std::uint64_t&) { s.company_id = random_v4(); },
       DocumentFailure::Refused},
      {"the user is no member",
       [&](AuthorityScope&, Grant&, std::vector<Uuid>& m, std::uint64_t&) { std::erase(m, reader.user_id()); },
       DocumentFailure::Refused},
      {"a recipient is no member",
       [&](AuthorityScope&, Grant&, std::vector<Uuid>& m, std::uint64_t&) {
         // The writer's user leaves the list while the scope's own user, the reader, stays in it,
         // so the check of the user passes and the check of the grant's recipients has to refuse.
         std::erase(m, share.grant.writer_user_id);
       },
       DocumentFailure::Refused},
      {"a member with no device in the grant",
       [](AuthorityScope& s, Grant&, std::vector<Uuid>& m, std::uint64_t&) {
         // The new user goes into the scope and into the member list. Without the second step the
         // membership check would refuse first and the missing device would go untested.
         s.user_id = random_v4();
         m.push_back(s.user_id);
       },
       DocumentFailure::Refused},
      {"expiring now", [](AuthorityScope&, Grant&, std::vector<Uuid>&, std::uint64_t& e) { e = kStart; },
       DocumentFailure::Refused},
      {"expired", [](AuthorityScope&, Grant&, std::vector<Uuid>&, std::uint64_t& e) { e = kStart - 1; },
       DocumentFailure::Refused},
      {"one millisecond over ten minutes",
       [](AuthorityScope&, Grant&, std::vector<Uuid>&, std::uint64_t& e) { e = kStart + 600'001; },
       DocumentFailure::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh copies for each case: a change made by one must not reach the next.
    AuthorityScope s = scope;
    Grant g = Grant::clone(share.grant);
    std::vector<Uuid> m = members;
    std::uint64_t expires = kStart + 600'000;
    c.change(s, g, m, expires);
    EXPECT_EQ(failure_of(make(s, g, m, expires)), c.failure);
  }
  // The lower edge: an expiry equal to the creation time is refused above, one millisecond later
  // is enough.
  EXPECT_TRUE(make(scope, share.grant, members, kStart + 1)) << "one millisecond of life";
}

// The comparison has three outcomes here: success, Changed when the two stand for different
// things, and Expired when either is not live at the wall time given as the last argument.
TEST(Authority, SameOnlyForTheSameLiveAuthority) {
  test::Share share;
  const auto& writer = share.company.writer();
  const Authority a = share.authority_for(writer);
  // Its shorter life lets it expire at kStart + 300'000, while the other authority still has time
  // left.
  const Authority later = share.authority_for(writer, 300'000);
  EXPECT_TRUE(Authority::same(a, later, kStart)) << "made at another time, with another expiry";
  EXPECT_TRUE(Authority::same(a, Authority::clone(a), kStart + 599'999));

  // Only the order of the recipients differs, and that must not make another authority of it.
  Grant reordered = Grant::clone(share.grant);
  std::reverse(reordered.recipients.begin(), reordered.recipients.end());
  const Authority from_reordered =
      Authority::from_verified_parts(share.scope_for(writer), reordered, test::members_of(reordered), kStart + 600'000,
                                     kStart, share.clock)
          .value();
  EXPECT_TRUE(Authority::same(a, from_reordered, kStart));

  AuthorityScope other_generation = share.scope_for(writer);
  other_generation.generation = random_v4();
  Grant new_revision = Grant::clone(share.grant);
  ++new_revision.package_revision;
  struct Case {
    const char* what;
    Authority b;
    DocumentFailure failure;
  };
  const std::vector<Case> cases = {
      {"another attachment generation", share.authority_of(other_generation, share.grant), DocumentFailure::Changed},
      {"a newer grant revision", share.authority_of(share.scope_for(writer), new_revision), DocumentFailure::Changed},
      {"another member's authority", share.authority_for(share.company.devices[1]), DocumentFailure::Changed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared both ways round, since the answer must not depend on which authority comes first.
    EXPECT_EQ(failure_of(Authority::same(a, c.b, kStart)), c.failure);
    EXPECT_EQ(failure_of(Authority::same(c.b, a, kStart)), c.failure);
  }
  // Either side dead: expired by the wall clock, or before it was made.
  EXPECT_EQ(failure_of(Authority::same(a, later, kStart + 300'000)), DocumentFailure::Expired);
  EXPECT_EQ(failure_of(Authority::same(later, a, kStart + 300'000)), DocumentFailure::Expired);
  // One millisecond before creation counts as dead too, with the same failure as after expiry.
  EXPECT_EQ(failure_of(Authority::same(a, later, kStart - 1)), DocumentFailure::Expired);
}

// The wall time passed in stays at kStart or one millisecond later, so only the monotonic clock
// can end this authority. It is live at 599'999 ms and dead at 600'000: the deadline itself is
// already outside.
TEST(Authority, DeadlineHoldsWhenTheWallClockIsSetBack) {
  test::Share share;
  const Authority a = share.writer_authority();
  share.clock->advance_monotonic(599'999);
  EXPECT_TRUE(a.check_live(kStart));
  share.clock->advance_monotonic(1);
  EXPECT_EQ(failure_of(a.check_live(kStart)), DocumentFailure::Expired);
  // A clone takes over the deadline instead of starting a new life.
  EXPECT_EQ(failure_of(Authority::same(a, Authority::clone(a), kStart + 1)), DocumentFailure::Expired);
}

}  // namespace
}  // namespace velmar::document_crypto
