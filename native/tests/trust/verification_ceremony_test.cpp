// The comparison ceremony on clocks the test controls: the wall-clock "now"
// it passes and a monotonic clock moved by hand. The digest is checked
// against python3's hashlib, the lifetime at its exact edges, and the
// verified pair is enrolled into a trust store at most once.
#include "trust/verification_ceremony.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/uuid_text.hpp"
#include "trust/ceremony_fixture.hpp"
#include "trust/python_peer.hpp"

namespace velmar::trust::ceremony_test {
namespace {

using ceremony_fixture::card_of;
using ceremony_fixture::error_of;
using ceremony_fixture::kNow;
using ceremony_fixture::window_json;
using std::chrono::milliseconds;

constexpr ChatError kInvalid{ChatErrorKind::InvalidKey};
constexpr ChatError kExpired{ChatErrorKind::Expired};
constexpr ChatError kClosed{ChatErrorKind::Closed};

// Puts the membership and the ceremony on one hand-moved clock, so a single advance reaches both.
class Ceremony : public ::testing::Test {
 protected:
  // By default the membership began one second before kNow and ends 60 s after it, so a ceremony
  // on it has one minute, not two.
  std::shared_ptr<SharedMembership> membership(std::uint64_t issued_at = kNow - 1'000,
                                               std::uint64_t expires_at = kNow + 60'000) {
    return ceremony_fixture::shared_membership(window_json(issued_at, expires_at), kNow, clock_);
  }
  VerificationCeremony begin(std::shared_ptr<SharedMembership> shared, std::uint64_t now = kNow) {
    return VerificationCeremony::begin(card_of(1), card_of(2), std::move(shared), now, clock_).value();
  }
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(Ceremony, BothOrdersGiveTheDigestAnIndependentHashGives) {
  const auto shared = membership();
  const auto mine = VerificationCeremony::begin(card_of(1), card_of(2), shared, kNow, clock_).value();
  const auto theirs = VerificationCeremony::begin(card_of(2), card_of(1), shared, kNow, clock_).value();
  const auto shown_mine = mine.display(kNow).value();
  const auto shown_theirs = theirs.display(kNow).value();
  // The digest must not depend on which side is local, or the two people would compare different
  // values.
  EXPECT_EQ(shown_mine.digest, shown_theirs.digest);
  EXPECT_EQ(shown_mine.local, card_of(1));
  EXPECT_EQ(shown_theirs.local, card_of(2));

  // The layout both devices hash: the label and its zero byte, the
  // environment, the company, then each card's user, device and key with
  // the smaller (user, device) first.
  const auto card_hex = [](const VerificationCard& c) {
    // A card gives 16 + 16 + 32 = 64 bytes; the first 32, user then device, are the script's sort
    // key.
    return test::to_hex(c.user) + test::to_hex(c.device) + test::to_hex(c.key);
  };
  // The 188 bytes are 43 for the label with its zero byte, 1 for the environment, 16 for the
  // company and 64 for each of the two cards.
  const std::string script =
      "import sys, hashlib\n"
      "label = b'velmar community chat device comparison v1\\0'\n"
      "company, a, b = (bytes.fromhex(x) for x in sys.argv[1:])\n"
      "first, second = sorted([a, b], key=lambda card: card[:32])\n"
      "data = label + b'\\x01' + company + first + second\n"
      "assert len(data) == 188\n"
      "print(hashlib.sha256(data).hexdigest())\n";
  // Card 2 goes in first, so the order in the hash comes from the script's sort and not from the
  // arguments.
  const auto out = test::run_python({"-c", script, test::to_hex(card_of(1).company), card_hex(card_of(2)),
                                     card_hex(card_of(1))});
  ASSERT_TRUE(out) << "python3 did not run";
  EXPECT_EQ(test::lines_of(*out), std::vector<std::string>{test::to_hex(shown_mine.digest)});
}

TEST_F(Ceremony, BeginRefusesMismatchedCardsAndMembers) {
  const auto changed = [](unsigned n, auto change) {
    VerificationCard card = card_of(n);
    change(card);
    return card;
  };
  // A well-formed card whose user the account doesn't hold: it passes the card checks and fails on
  // membership.
  const auto stranger = card_of(9);
  // Two cards fit together only with different users, devices and keys inside one company and one
  // environment. Each changed row breaks one of these rules, except the last, whose key is the
  // identity point.
  const struct {
    const char* name;
    VerificationCard other;
    ChatError expected;
  } cases[] = {
      {"the same user", changed(2, [](VerificationCard& c) { c.user = card_of(1).user; }), kInvalid},
      {"the same device", changed(2, [](VerificationCard& c) { c.device = card_of(1).device; }), kInvalid},
      {"the same key", changed(2, [](VerificationCard& c) { c.key = card_of(1).key; }), kInvalid},
      {"another company", changed(2, [](VerificationCard& c) { c.company = fixture::uuid(0x12); }), kInvalid},
      {"another environment", changed(2, [](VerificationCard& c) { c.environment = Environment::staging; }),
       kInvalid},
      {"the small-order forgery key", changed(2, [](VerificationCard& c) { c.key = PublicKey{1}; }), kInvalid},
      {"a user outside the account", stranger, ChatError{ChatErrorKind::NotMember}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(VerificationCeremony::begin(card_of(1), c.other, membership(), kNow, clock_)), c.expected);
  }
  // The membership's end is exclusive: beginning in the very millisecond it expires, 60,000 after
  // kNow, is already too late.
  EXPECT_EQ(error_of(VerificationCeremony::begin(card_of(1), card_of(2), membership(), kNow + 60'000, clock_)),
            kExpired);
  const auto poisoned = membership();
  ceremony_fixture::poison(*poisoned);
  EXPECT_EQ(error_of(VerificationCeremony::begin(card_of(1), card_of(2), poisoned, kNow, clock_)), kClosed);
}

// Two minutes at most, and never past the membership: on the wall clock the
// caller passes and, independently, on the monotonic clock.
TEST_F(Ceremony, LifetimeEndsAtItsExactEdgeOnEitherClock) {
  // A ceremony ends at the earlier of two minutes after it began and the end of the membership,
  // and that end is exclusive. In the last three rows the membership has 30,000 ms left, so 29,999
  // ms still passes and 30,000 ms doesn't, whichever clock shows it.
  const struct {
    const char* name;
    std::uint64_t issued_at, expires_at;  // of the membership; begun at kNow
    std::uint64_t wall_after;             // ms after kNow
    std::int64_t steady_after;            // ms the monotonic clock moved
    std::optional<ChatError> expected;
  } cases[] = {
      {"two minutes less a millisecond", kNow, kNow + 120'000, 119'999, 119'999, std::nullopt},
      {"exactly two minutes on the wall clock", kNow, kNow + 120'000, 120'000, 0, kExpired},
      {"exactly two minutes on the monotonic clock", kNow, kNow + 120'000, 1, 120'000, kExpired},
      {"before it began", kNow, kNow + 120'000, 0, 0, std::nullopt},
      {"30 s before the membership ends, after 29.999 s", kNow - 60'000, kNow + 30'000, 29'999, 29'999,
       std::nullopt},
      {"30 s before the membership ends, after 30 s wall", kNow - 60'000, kNow + 30'000, 30'000, 0, kExpired},
      {"30 s before the membership ends, after 30 s monotonic", kNow - 60'000, kNow + 30'000, 0, 30'000, kExpired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be in place before membership and begin run, since both take clock_ at that point. A
    // clock kept from the row before would already be advanced.
    clock_ = std::make_shared<ManualClock>();
    const auto ceremony = begin(membership(c.issued_at, c.expires_at));
    clock_->advance(milliseconds(c.steady_after));
    // An empty optional means success; check and display are held to the same answer.
    EXPECT_EQ(error_of(ceremony.check(kNow + c.wall_after)), c.expected);
    EXPECT_EQ(error_of(ceremony.display(kNow + c.wall_after)), c.expected);
  }
  const auto ceremony = begin(membership());
  EXPECT_EQ(error_of(ceremony.check(kNow - 1)), kExpired) << "the wall clock was set back";
}

TEST_F(Ceremony, ConfirmingConsumesTheCeremonyWhateverTheAnswer) {
  auto ceremony = begin(membership());
  Digest wrong = ceremony.display(kNow).value().digest;
  // One flipped bit in the last of the 32 bytes: a comparison that stopped early would miss it.
  wrong[31] ^= 1;
  // std::move is only a cast; the confirm call is what uses the ceremony up. The object itself
  // lives on, so check can still be asked below and answers Closed.
  EXPECT_EQ(error_of(std::move(ceremony).confirm_independent_comparison(wrong, kNow)),
            ChatError{ChatErrorKind::Unverified});
  EXPECT_EQ(error_of(ceremony.check(kNow)), kClosed) << "a refused confirmation leaves nothing to retry";

  auto late = begin(membership());
  const Digest right = late.display(kNow).value().digest;
  EXPECT_EQ(error_of(std::move(late).confirm_independent_comparison(right, kNow + 120'000)), kExpired);
}

TEST_F(Ceremony, AVerifiedPairIsEnrolledOnce) {
  auto ceremony = begin(membership());
  const Digest shown = ceremony.display(kNow).value().digest;
  auto pair = std::move(ceremony).confirm_independent_comparison(shown, kNow + 10).value();
  TrustStore store;
  // 30 days are 2,592,000,000 ms, more than a 32-bit int holds, so the ull suffix keeps the
  // product in 64 bits.
  const std::uint64_t expires_at = kNow + 30ull * 24 * 3600 * 1000;
  ASSERT_TRUE(std::move(pair).enroll_once(store, expires_at, kNow + 20).ok());
  // One call enrolls both sides, the local device as well as the other.
  ASSERT_EQ(store.ledger().pairs.size(), 2u);
  for (const VerificationCard& card : {card_of(1), card_of(2)}) {
    const auto& entry = store.ledger().pairs.at(TrustScope{card.environment, card.company, card.user, card.device});
    EXPECT_EQ(entry.public_key, card.key);
    EXPECT_EQ(entry.expires_at, expires_at);
    EXPECT_EQ(entry.generation, 1u);
  }
  // A copy, not a reference, so a change made by the second call would show in the comparison.
  const Ledger after_first = store.ledger();
  EXPECT_EQ(error_of(std::move(pair).enroll_once(store, expires_at, kNow + 30)), kClosed);
  EXPECT_EQ(store.ledger(), after_first);
}

TEST_F(Ceremony, AMembershipChangeBeforeEnrollingLeavesTheStoreUntouched) {
  const auto shared = membership();
  auto ceremony = begin(shared);
  const Digest shown = ceremony.display(kNow).value().digest;
  auto pair = std::move(ceremony).confirm_independent_comparison(shown, kNow).value();
  // Updates the same SharedMembership the ceremony was begun on, after the confirmation and before
  // the enrollment.
  const bool updated = *shared->with([](AccountMembership& held) {
    return held.update_verified_snapshot(snapshot_fixture::decoded(window_json(kNow, kNow + 60'000, 8)), kNow).ok();
  });
  ASSERT_TRUE(updated);
  TrustStore store;
  // The new window also runs to kNow + 60,000, so nothing has expired at kNow + 1 and the refusal
  // comes from the change itself.
  EXPECT_EQ(error_of(std::move(pair).enroll_once(store, kNow + 86'400'000, kNow + 1)),
            ChatError{ChatErrorKind::MembershipChanged});
  EXPECT_TRUE(store.ledger().pairs.empty());
}

}  // namespace
}  // namespace velmar::trust::ceremony_test
