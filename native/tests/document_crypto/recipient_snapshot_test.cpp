// What document sharing and the mailbox seal to: snapshots of approved
// recipients, their commitment and re-check, and the mailbox pins, over a
// ledger changed only through its reviews.
#include <gtest/gtest.h>

#include "document_crypto/trust_world.hpp"

namespace velmar::document_crypto {
namespace {

using test::card_of;
using test::TrustWorld;

// This device, two more members with approved devices and a recovery
// recipient, all approved for thirty days.
struct Sharing : TrustWorld {
  // The base TrustWorld is built before this handle and destroyed after it. Members are
  // initialised in the order written, so the ledger is open before the constructor body approves
  // anything.
  DocumentTrust trust = open();
  DocumentSecret alice = peer(), bob = peer();
  std::string recovery = test::Company(0).recovery_text();

  // Four approvals, each a ledger revision of its own; a test that adds one more finds the ledger
  // at revision 5.
  Sharing() {
    approve_local(trust);
    approve_peer(trust, alice);
    approve_peer(trust, bob);
    approve_recovery(trust, recovery);
  }
  // snapshot_for takes recipients in ascending order and answers Invalid otherwise, so lists are
  // put through here first.
  std::vector<Uuid> users(std::vector<Uuid> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<Uuid> everyone() { return users({local.user_id(), alice.user_id(), bob.user_id()}); }
  Result<TrustedDocumentSnapshot, TrustFailure> snapshot(const std::vector<Uuid>& recipients) {
    return trust.snapshot_for(scope, recipients, members, local_card, now());
  }
};

// Keeps the order of the cards, so that comparing the result also checks the order.
std::vector<Uuid> devices_of(const std::vector<DocumentPublic>& cards) {
  std::vector<Uuid> out;
  for (const auto& c : cards) out.push_back(c.device_id);
  return out;
}

TEST(TrustedSnapshot, HoldsTheApprovedCardsOfTheRecipientsInLedgerOrder) {
  Sharing s;
  const DocumentSecret second_of_alice = test::device(s.company, s.alice.user_id());
  // Ends long before the thirty-day approvals, so this card alone sets the snapshot's expiry and
  // deadline below.
  s.approve_peer(s.trust, second_of_alice, s.now() + 60'000);
  // Bob is approved but not asked for, so his card must not appear, while Alice's two devices both
  // must.
  auto snapshot = s.snapshot(s.users({s.local.user_id(), s.alice.user_id()}));
  ASSERT_TRUE(snapshot);
  std::vector<std::pair<PinKey, Uuid>> expected;
  // The ids differ from run to run, so the expected order is worked out by sorting on user and
  // then device. as_const gives the three pointers one type, without which the braced list would
  // not compile.
  for (const DocumentSecret* d : {&std::as_const(s.local), &std::as_const(s.alice), &second_of_alice})
    expected.push_back({PinKey{d->user_id(), d->device_id()}, d->device_id()});
  std::sort(expected.begin(), expected.end());
  std::vector<Uuid> expected_devices;
  for (const auto& e : expected) expected_devices.push_back(e.second);
  EXPECT_EQ(devices_of(snapshot->recipients()), expected_devices);
  EXPECT_EQ(snapshot->recipients().front().recipient.substr(0, 4), "age1");
  EXPECT_EQ(snapshot->recovery_recipient(), s.recovery);
  EXPECT_EQ(snapshot->users(), s.users({s.local.user_id(), s.alice.user_id()}));
  EXPECT_EQ(snapshot->revision(), 5u);
  EXPECT_EQ(snapshot->stored(), ledger_hash(*s.store->record));
  EXPECT_EQ(snapshot->created_ms(), s.now());
  EXPECT_EQ(snapshot->expires_ms(), s.now() + 60'000) << "the earliest expiry of what it relies on";
  EXPECT_EQ(snapshot->deadline(), s.clock->monotonic() + std::chrono::milliseconds(60'000));
  EXPECT_TRUE(snapshot->check(s.now(), s.members));
}

TEST(TrustedSnapshot, RefusedUnlessEveryRecipientAndTheRecoveryAreApproved) {
  Sharing s;
  // Carol comes before the copy of the member list, so she is refused for her missing card and not
  // for missing membership; the stranger is never added to that list.
  const DocumentSecret carol = s.peer();  // a member without an approved card
  const DocumentSecret stranger = test::device(s.company, test::random_v4());
  std::vector<Uuid> everyone_but_stranger = s.members;
  struct Case {
    const char* name;
    std::vector<Uuid> recipients;
    TrustFailure answer;
  } cases[] = {
      {"without the local user", s.users({s.alice.user_id(), s.bob.user_id()}), TrustFailure::NotAllowed},
      {"a member without an approved card", s.users({s.local.user_id(), carol.user_id()}), TrustFailure::NotAllowed},
      {"not a member", s.users({s.local.user_id(), stranger.user_id()}), TrustFailure::NotAllowed},
      {"unsorted", [&] {
         // Both users are approved members, and swapping a sorted pair leaves the order as the
         // only fault.
         auto ids = s.users({s.local.user_id(), s.alice.user_id()});
         std::swap(ids[0], ids[1]);
         return ids;
       }(), TrustFailure::Invalid},
      {"none", {}, TrustFailure::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.trust.snapshot_for(s.scope, c.recipients, everyone_but_stranger, s.local_card, s.now()).error(),
              c.answer);
  }
  // The request is otherwise good; a time of zero, before the approvals were made, is answered
  // with Expired.
  EXPECT_EQ(s.trust.snapshot_for(s.scope, s.everyone(), s.members, s.local_card, 0).error(), TrustFailure::Expired);
}

TEST(TrustedSnapshot, TheHandlesOwnScopeAndCardOnly) {
  Sharing s;
  const DocumentSecret sibling = test::device(s.company, s.local.user_id());
  // Same company and user, another device. The two calls below put the sibling in one argument at
  // a time, so the scope and the card are each shown to be checked.
  const DocumentKeyScope other_scope =
      DocumentKeyScope::make(kProduction, s.company, s.local.user_id(), sibling.device_id()).value();
  EXPECT_EQ(s.trust.snapshot_for(other_scope, s.everyone(), s.members, s.local_card, s.now()).error(),
            TrustFailure::Invalid);
  EXPECT_EQ(s.trust.snapshot_for(s.scope, s.everyone(), s.members, card_of(sibling), s.now()).error(),
            TrustFailure::Invalid);
}

TEST(TrustedSnapshot, NoRecoveryRecipientNoSnapshotButStillMailboxPins) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> recovery_life;
  } cases[] = {{"none", std::nullopt}, {"expired", 60'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrustWorld w;
    DocumentTrust trust = w.open();
    w.approve_local(trust);
    if (c.recovery_life) w.approve_recovery(trust, test::Company(0).recovery_text(), w.now() + *c.recovery_life);
    // Lands exactly on the expiry of the second case, approved until now plus 60,000: an approval
    // no longer counts at the millisecond it ends.
    w.clock->advance(60'000);
    EXPECT_EQ(trust.snapshot_for(w.scope, w.members, w.members, w.local_card, w.now()).error(),
              TrustFailure::NotAllowed);
    // The same ledger at the same time still gives pins, so the missing recovery recipient holds
    // back sealing documents but not the mailbox.
    auto pins = trust.mailbox_pins(w.now());
    ASSERT_TRUE(pins);
    EXPECT_EQ(*pins, std::vector<DocumentPublic>{w.local.public_part()});
  }
}

// Each case starts from a new world, takes a snapshot that passes its check, makes one change and
// checks the same snapshot again.
TEST(TrustedSnapshot, ARecheckHoldsOnlyWhileNothingItReliesOnChanged) {
  struct Case {
    const char* name;
    std::function<void(Sharing&)> then;
    std::function<std::vector<Uuid>(Sharing&)> members;  // empty: unchanged
    TrustFailure answer;
  } cases[] = {
      {"another device approved", [](Sharing& s) { s.approve_peer(s.trust, s.peer()); }, {}, TrustFailure::Changed},
      {"a recipient's card revoked",
       [](Sharing& s) { ASSERT_TRUE(s.approve(s.trust, s.trust.revoke_card(card_of(s.alice), s.revision(s.trust), s.now()))); }, {},
       TrustFailure::Changed},
      {"a recipient left the company", [](Sharing&) {},
       [](Sharing& s) { return s.users({s.local.user_id(), s.bob.user_id()}); }, TrustFailure::NotAllowed},
      {"the earliest expiry passed", [](Sharing& s) { s.clock->advance(60'000); }, {}, TrustFailure::Expired},
      {"the monotonic deadline passed", [](Sharing& s) { s.clock->advance_monotonic(60'000); }, {},
       TrustFailure::Expired},
      {"the wall clock set before the snapshot", [](Sharing& s) { s.clock->set_wall(s.now() - 1); }, {},
       TrustFailure::Expired},
      {"the ledger failed", [](Sharing& s) { s.store->record.reset(); }, {}, TrustFailure::Changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sharing s;
    // Alice's approval ends in a minute; the snapshot ends with it.
    s.approve_peer(s.trust, s.alice, s.now() + 60'000);
    auto snapshot = s.snapshot(s.users({s.local.user_id(), s.alice.user_id()}));
    ASSERT_TRUE(snapshot);
    // One millisecond before the end the snapshot still holds. The wall clock then goes back to
    // the time of the snapshot, so that a case stepping back by 1 ms lands just before its
    // creation.
    s.clock->advance(59'999);
    ASSERT_TRUE(snapshot->check(s.now(), s.members));
    s.clock->set_wall(s.now() - 59'999);
    c.then(s);
    const std::vector<Uuid> members = c.members ? c.members(s) : s.members;
    EXPECT_EQ(snapshot->check(s.now(), members).error(), c.answer);
  }
  // Once its handle failed, a snapshot is unavailable for good.
  Sharing s;
  auto snapshot = s.snapshot(s.everyone());
  ASSERT_TRUE(snapshot);
  // The first check finds the record gone and answers Changed; that failure stays with the handle,
  // so the second answers Unavailable although nothing else has happened in between.
  s.store->record.reset();
  EXPECT_EQ(snapshot->check(s.now(), s.members).error(), TrustFailure::Changed);
  EXPECT_EQ(snapshot->check(s.now(), s.members).error(), TrustFailure::Unavailable);
}

TEST(TrustedSnapshot, TheCommitmentNamesExactlyTheSetSealedTo) {
  Sharing s;
  const auto commitment = [&](const std::vector<Uuid>& recipients) { return s.snapshot(recipients).value().commitment(); };
  const Digest first = commitment(s.everyone());
  EXPECT_EQ(commitment(s.everyone()), first) << "same ledger, same recipients";

  // Written out by hand: the tag, each card in order, the recovery recipient.
  std::string input("Velmar document approved recipient set v1\0", 42);
  const auto snapshot = s.snapshot(s.everyone());
  // The fields are joined without separators or lengths, so their order here has to match the
  // code's exactly. The tag's length of 42 is given because its closing zero byte counts: 41
  // characters and that byte.
  for (const auto& r : snapshot.value().recipients()) {
    input += static_cast<char>(r.environment);
    input += as_chars(r.company_id);
    input += as_chars(r.user_id);
    input += as_chars(r.device_id);
    input += r.recipient;
    input += as_chars(r.signing_key);
  }
  input += s.recovery;
  EXPECT_EQ(first, ledger_hash(input));

  const DocumentSecret another_of_bob = test::device(s.company, s.bob.user_id());
  s.approve_peer(s.trust, another_of_bob);
  const Digest added = commitment(s.everyone());
  EXPECT_NE(added, first) << "a card added";
  ASSERT_TRUE(s.approve(s.trust, s.trust.revoke_card(card_of(another_of_bob), s.revision(s.trust), s.now())));
  // The ledger has moved on by two revisions since the first commitment and the value is still the
  // same, so neither the revision nor the history goes into it.
  const Digest retired = commitment(s.everyone());
  EXPECT_EQ(retired, first) << "the same set again";
  ASSERT_TRUE(s.approve(s.trust, s.trust.revoke_card(card_of(s.bob), s.revision(s.trust), s.now())));
  // The same user and the same number of cards, but a new device with new keys, which is enough to
  // change the commitment.
  s.approve_peer(s.trust, test::device(s.company, s.bob.user_id()));
  EXPECT_NE(commitment(s.everyone()), first) << "a card retired and another in its place";
  // Taken after Bob's card was replaced, so that the last comparison differs in the recovery
  // recipient alone.
  const Digest before_recovery = commitment(s.everyone());
  s.approve_recovery(s.trust, test::Company(0).recovery_text());
  EXPECT_NE(commitment(s.everyone()), before_recovery) << "another recovery recipient";
}

TEST(MailboxPins, EveryApprovedUnexpiredCardOfTheCompany) {
  Sharing s;
  const DocumentSecret short_lived = s.peer(), retired = s.peer();
  s.approve_peer(s.trust, short_lived, s.now() + 60'000);
  s.approve_peer(s.trust, retired);
  ASSERT_TRUE(s.approve(s.trust, s.trust.revoke_card(card_of(retired), s.revision(s.trust), s.now())));
  // A set drops the order, which is checked separately at the end. The result is held in a local
  // because the loop walks a reference into it, and a temporary could be gone before the first
  // step.
  const auto pinned = [&](std::uint64_t now) {
    std::set<Uuid> out;
    const auto pins = s.trust.mailbox_pins(now);
    for (const auto& p : pins.value()) out.insert(p.device_id);
    return out;
  };
  const std::set<Uuid> lasting{s.local.device_id(), s.alice.device_id(), s.bob.device_id()};
  std::set<Uuid> now = lasting;
  now.insert(short_lived.device_id());
  EXPECT_EQ(pinned(s.now()), now);
  // Only the time passed in moves, not the world's clock. At exactly 60,000 ms the short-lived
  // card is out; the retired one was already missing in the line before.
  EXPECT_EQ(pinned(s.now() + 60'000), lasting);
  auto pins = s.trust.mailbox_pins(s.now());
  ASSERT_TRUE(pins);
  // Sorted by user and then device, the same order in which a snapshot lists its recipients.
  EXPECT_TRUE(std::is_sorted(pins->begin(), pins->end(), [](const DocumentPublic& a, const DocumentPublic& b) {
    return PinKey{a.user_id, a.device_id} < PinKey{b.user_id, b.device_id};
  }));
}

}  // namespace
}  // namespace velmar::document_crypto
