// Changing a document trust ledger through its review: each of the five
// changes prepared, shown and applied with the sheet's approval, the time
// rules on both clocks, the refusals that leave the ledger as it was, and a
// handle that fails for all its clones together.
#include <gtest/gtest.h>

#include "document_crypto/trust_world.hpp"

namespace velmar::document_crypto {
namespace {

using test::card_of;
using test::kOpenGuard;
using test::kThirtyDays;
using test::sheet_for;
using test::TrustWorld;

// The steps run in order on one ledger and build on each other: without the approved local card
// the rest would be refused, the replacement needs the second pair, and the revocation needs the
// first. Each stores one revision, from 1 up to 6.
TEST(DocumentTrustActions, EachChangeIsShownThenStoredOnlyWithItsApproval) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  const DocumentSecret peer = w.peer(), old_device = w.peer();
  // Set by the pair step and read by the revoke step, four steps and four days later, to show that
  // revoking leaves the expiry alone.
  std::uint64_t peer_expiry = 0;
  // A company of no devices serves here only for its recovery key. Its writer() must not be
  // called, as there is no first device.
  const std::string recovery = test::Company(0).recovery_text();

  struct Step {
    const char* name;
    // Gets the revision the ledger stands at, which the change is then bound to.
    std::function<Result<PendingDocumentApproval, TrustFailure>(std::uint64_t revision)> prepare;
    // The number of the sheet: 4 for the local card, 5 for a pair, 6 for recovery, 7 for a
    // revocation and 9 for a replacement.
    std::uint8_t kind;
    std::string first_line;
    std::function<void(const Ledger&)> then;
  };
  // The same user as the old device, with a new device id and new keys, since a replacement must
  // stay with the member.
  const DocumentSecret replacement = test::device(w.company, old_device.user_id());
  const Step steps[] = {
      {"local", [&](std::uint64_t r) { return trust.setup(r, w.now(), w.later()); }, 4,
       "Approve this local document device. Company membership and chat verification do not approve document keys.",
       [&](const Ledger& l) {
         EXPECT_EQ(l.entries.at(key_of(w.local_card)).expires_ms, w.later());
       }},
      {"pair", [&](std::uint64_t r) { return trust.compare(card_of(peer), r, w.members, w.now(), w.later()); }, 5,
       "Compare both complete document cards through an independent channel.",
       [&](const Ledger& l) {
         EXPECT_EQ(l.entries.at(key_of(card_of(peer))).state, PinState::Active);
         peer_expiry = l.entries.at(key_of(card_of(peer))).expires_ms;
       }},
      {"second pair",
       [&](std::uint64_t r) { return trust.compare(card_of(old_device), r, w.members, w.now(), w.later()); }, 5,
       "Compare both complete document cards through an independent channel.", [](const Ledger&) {}},
      {"recovery", [&](std::uint64_t r) { return trust.recovery(recovery, r, w.now(), w.later()); }, 6,
       "Approve this separate offline document recovery recipient. No recovery private key is stored here.",
       [&](const Ledger& l) { EXPECT_EQ(l.recovery, (RecoveryPin{recovery, w.later()})); }},
      {"replace",
       [&](std::uint64_t r) {
         return trust.replace_cards(card_of(old_device), card_of(replacement), r, w.members, w.now(), w.later());
       },
       9,
       "Compare the complete new signed document card through an independent trusted channel and enter the new "
       "device's full document code. The old device stays retired. Existing copies and grants cannot be recalled "
       "or rekeyed by this replacement.",
       [&](const Ledger& l) {
         // The old entry stays beside the new one as Retired, so a replacement makes the ledger
         // one entry longer.
         EXPECT_EQ(l.entries.at(key_of(card_of(old_device))).state, PinState::Retired);
         EXPECT_EQ(l.entries.at(key_of(card_of(replacement))).state, PinState::Active);
       }},
      {"revoke", [&](std::uint64_t r) { return trust.revoke_card(card_of(peer), r, w.now()); }, 7,
       "Revoke this exact approved document device. Previously received copies cannot be recalled.",
       [&](const Ledger& l) {
         const Pin& pin = l.entries.at(key_of(card_of(peer)));
         EXPECT_EQ(pin.state, PinState::Retired);
         EXPECT_EQ(pin.expires_ms, peer_expiry);  // kept as approved
       }},
  };
  std::uint64_t revision = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto pending = step.prepare(revision);
    ASSERT_TRUE(pending);
    auto shown = pending->dialog();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, step.kind);
    EXPECT_EQ(shown->id, pending->request_id());
    EXPECT_EQ(shown->expected, pending->fingerprint());
    EXPECT_EQ(shown->text.substr(0, step.first_line.size()), step.first_line);
    EXPECT_NE(shown->text.find(w.local_card.wire()), std::string::npos) << "the local card is always shown";
    // Only a replacement shows a second code, the one the new device can compute for itself.
    EXPECT_EQ(shown->comparison.has_value(), step.kind == 9);
    EXPECT_EQ(is_v4(pending->request_id()), true);

    // Preparing changes nothing; applying stores the next revision.
    EXPECT_EQ(w.revision(trust), revision);
    // The pending approval is moved in and used up, so all that is read from it has to be read
    // before this.
    ASSERT_TRUE(w.approve(trust, std::move(pending)));
    ++revision;
    const Ledger stored = w.ledger(trust);
    EXPECT_EQ(stored.revision, revision);
    step.then(stored);
    // What was stored is what a new handle reads.
    DocumentTrust reopened = w.open();
    // The second handle only reads. Had it stored something, the first one would fail at its next
    // step.
    EXPECT_EQ(w.ledger(reopened), stored);
    // The local approval of the first step has to outlast these days, because later steps rely on
    // it.
    w.clock->advance(test::kDay);
  }
}

// A person compares the code on two devices, and each device puts its own card first. The code
// must therefore not depend on the order of the two cards.
TEST(DocumentTrustActions, CodesAreTheOnesBothDevicesCompute) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  const DocumentSecret peer = w.peer();
  auto pair = trust.compare(card_of(peer), 1, w.members, w.now(), w.later());
  ASSERT_TRUE(pair);
  // For a pair the fingerprint is the comparison code itself.
  EXPECT_EQ(pair->fingerprint(), pair_comparison(w.scope, card_of(peer), w.local_card));
  EXPECT_EQ(pair_comparison(w.scope, w.local_card, card_of(peer)), pair_comparison(w.scope, card_of(peer), w.local_card));
  w.approve_peer(trust, peer);

  const DocumentSecret next = test::device(w.company, peer.user_id());
  // Revision 2: the local approval made 1 and the peer made 2. The pair prepared above was not
  // applied and did not count.
  auto replace = trust.replace_cards(card_of(peer), card_of(next), 2, w.members, w.now(), w.later());
  ASSERT_TRUE(replace);
  EXPECT_EQ(replace->replacement_code(), pair_comparison(w.scope, card_of(next), w.local_card));
  // For a replacement the two values are separate: the fingerprint identifies the whole change,
  // while the replacement code is the pair code of the new device and this one.
  EXPECT_NE(replace->fingerprint(), *replace->replacement_code());
  EXPECT_EQ(replace->dialog()->comparison, replace->replacement_code());
}

// An expiry must lie after now and at most thirty days ahead, with the thirtieth day's last
// millisecond included. A clock at zero is refused even when the distance to the expiry is right.
TEST(DocumentTrustTime, ExpiriesAreRealTimesWithinThirtyDays) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  const std::uint64_t now = w.now();
  struct Case {
    std::uint64_t now, expires;
    bool accepted;
  } cases[] = {
      {now, now + kThirtyDays, true}, {now, now + kThirtyDays + 1, false}, {now, now, false},
      {now, now - 1, false},          {0, kThirtyDays, false},
  };
  for (const Case& c : cases) {
    // The difference is unsigned, so the case that expires one millisecond before now is traced as
    // 18446744073709551615.
    SCOPED_TRACE(c.expires - c.now);
    // Revision 0 is right for each case, because preparing does not store anything.
    auto pending = trust.setup(0, c.now, c.expires);
    EXPECT_EQ(pending.ok(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(pending.error(), TrustFailure::Expired);
    }
  }

  // Every preparation, applying and the summary refuse a clock at zero.
  w.approve_local(trust);
  const DocumentSecret peer = w.peer();
  const std::string recovery = test::Company(0).recovery_text();
  EXPECT_EQ(trust.compare(card_of(peer), 1, w.members, 0, kThirtyDays).error(), TrustFailure::Expired);
  EXPECT_EQ(trust.recovery(recovery, 1, 0, kThirtyDays).error(), TrustFailure::Expired);
  EXPECT_EQ(trust.revoke_card(w.local_card, 1, 0).error(), TrustFailure::Expired);
  EXPECT_EQ(trust.summary(w.members, 0).error(), TrustFailure::Expired);
  EXPECT_EQ(trust.mailbox_pins(0).error(), TrustFailure::Expired);
  auto pair = trust.compare(card_of(peer), 1, w.members, w.now(), w.later());
  ASSERT_TRUE(pair);
  // Taken before the approval is moved from.
  const DocumentSheetApproval sheet = sheet_for(*pair);
  const int writes = w.store->writes;
  EXPECT_EQ(trust.approve_guarded(std::move(*pair), sheet, w.members, 0, kOpenGuard).error(), TrustFailure::Expired);
  // The count of writes is unchanged: the refusal comes before the store is touched.
  EXPECT_EQ(w.store->writes, writes);
}

// The window is 120'000 ms from preparation, with its end excluded, and is measured on both
// clocks. Running out on the wall clock gives NotAllowed, on the monotonic clock Expired. The
// fourth case breaks both rules and gets Expired, so the monotonic clock is judged first.
TEST(DocumentTrustTime, AnApprovalHoldsForTwoMinutesOnBothClocks) {
  struct Case {
    const char* name;
    // Signed, so that a case can place the approval before the preparation.
    std::int64_t wall_shift;        // applied to the caller's clock at approval
    std::uint64_t monotonic_shift;  // the monotonic clock moved meanwhile
    std::optional<TrustFailure> answer;
  } cases[] = {
      {"last wall millisecond", 119'999, 0, std::nullopt},
      {"wall window over", 120'000, 0, TrustFailure::NotAllowed},
      {"clock before preparation", -1, 0, TrustFailure::NotAllowed},
      {"wall set back, two minutes passed", -100'000, 120'000, TrustFailure::Expired},
      {"last monotonic millisecond", 0, 119'999, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, because an accepted approval would move the revision that the
    // next case expects.
    TrustWorld w;
    DocumentTrust trust = w.open();
    auto pending = trust.setup(0, w.now(), w.later());
    ASSERT_TRUE(pending);
    const std::uint64_t created = pending->created_ms();
    EXPECT_EQ(created, w.now());
    w.clock->advance_monotonic(c.monotonic_shift);
    const DocumentSheetApproval sheet = sheet_for(*pending);
    // A negative shift is converted to unsigned and wraps in the addition, which gives the
    // intended earlier time: created + (-1) is created - 1.
    auto answer = trust.approve_guarded(std::move(*pending), sheet, w.members, created + c.wall_shift, kOpenGuard);
    EXPECT_EQ(answer.ok(), !c.answer);
    if (c.answer) {
      EXPECT_EQ(answer.error(), *c.answer);
      EXPECT_EQ(w.store->writes, 0);
    }
  }
}

TEST(DocumentTrustApproval, OnlyTheSheetApprovalOfThisRequestApplies) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  const DocumentSecret peer = w.peer();
  struct Case {
    const char* name;
    // Each change spoils one field of an otherwise right sheet approval. Kind 4 is a real kind,
    // the local card's, but this request is a pair, kind 5.
    std::function<void(DocumentSheetApproval&)> change;
  } cases[] = {
      {"another request", [](DocumentSheetApproval& s) { s.id[15] ^= 1; }},
      {"another kind", [](DocumentSheetApproval& s) { s.kind = 4; }},
      {"another code", [](DocumentSheetApproval& s) { s.code[0] ^= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Prepared again for each case, because approving takes the pending approval even when it
    // refuses.
    auto pending = trust.compare(card_of(peer), 1, w.members, w.now(), w.later());
    ASSERT_TRUE(pending);
    DocumentSheetApproval sheet = sheet_for(*pending);
    c.change(sheet);
    EXPECT_EQ(trust.approve_guarded(std::move(*pending), sheet, w.members, w.now(), kOpenGuard).error(),
              TrustFailure::NotAllowed);
    EXPECT_EQ(w.revision(trust), 1u);
  }

  // An approval prepared by another opening of the same ledger is not this handle's.
  DocumentTrust other = w.open();
  // The store, the scope and the card are the same and the sheet matches. Only the handle that
  // prepared it differs, and that is enough to refuse.
  auto foreign = other.compare(card_of(peer), 1, w.members, w.now(), w.later());
  ASSERT_TRUE(foreign);
  const DocumentSheetApproval sheet = sheet_for(*foreign);
  EXPECT_EQ(trust.approve_guarded(std::move(*foreign), sheet, w.members, w.now(), kOpenGuard).error(),
            TrustFailure::NotAllowed);

  // The caller's guard is asked first.
  auto guarded = trust.compare(card_of(peer), 1, w.members, w.now(), w.later());
  ASSERT_TRUE(guarded);
  const DocumentSheetApproval guarded_sheet = sheet_for(*guarded);
  // The approval and its sheet are in order this time, so NotAllowed can come only from the guard.
  const WriteGuard stale = [] { return Result<Ok, TrustFailure>(fail(TrustFailure::NotAllowed)); };
  EXPECT_EQ(trust.approve_guarded(std::move(*guarded), guarded_sheet, w.members, w.now(), stale).error(),
            TrustFailure::NotAllowed);
  EXPECT_EQ(w.revision(trust), 1u);
}

// Both are prepared from revision 1. Applying the first makes revision 2, and the second must not
// be laid over a ledger that its reader was not shown.
TEST(DocumentTrustApproval, ASecondApprovalFromTheSameRevisionIsStale) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  const DocumentSecret a = w.peer(), b = w.peer();
  auto first = trust.compare(card_of(a), 1, w.members, w.now(), w.later());
  auto second = trust.compare(card_of(b), 1, w.members, w.now(), w.later());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(w.approve(trust, std::move(first)));
  // The check finds this out without applying, so a sheet already on screen can be stopped.
  EXPECT_EQ(second->check_memory().error(), TrustFailure::Changed);
  EXPECT_EQ(w.approve(trust, std::move(second)).error(), TrustFailure::Changed);
  EXPECT_EQ(w.revision(trust), 2u);
  // The refused peer has left no entry.
  EXPECT_FALSE(w.ledger(trust).entries.contains(key_of(card_of(b))));
}

// A pending approval refers to the shared ledger without owning it: it works while at least one
// handle lives and reports Unavailable once the last is gone.
TEST(DocumentTrustApproval, AnApprovalDoesNotKeepItsLedgerOpen) {
  TrustWorld w;
  // Optional, so that this handle can be destroyed in the middle of the test while its clone lives
  // on.
  std::optional<DocumentTrust> trust = w.open();
  DocumentTrust clone = trust->clone();
  auto pending = trust->setup(0, w.now(), w.later());
  ASSERT_TRUE(pending);
  trust.reset();
  EXPECT_TRUE(pending->check_memory()) << "a clone still holds the ledger";
  { DocumentTrust gone = std::move(clone); }
  EXPECT_EQ(pending->check_memory().error(), TrustFailure::Unavailable);
  const auto shown = pending->dialog();
  ASSERT_FALSE(shown);
  // The dialog turns the lost ledger into an error with a message fit to be shown to the user.
  EXPECT_EQ(shown.error().code, NativeError::Code::CloudUnauthenticated);
  EXPECT_EQ(shown.error().message, "Velmar could not verify this account. Sign in again.");
}

TEST(DocumentTrustApproval, ASheetCheckNeverWaitsForARunningOperation) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  auto pending = trust.setup(0, w.now(), w.later());
  ASSERT_TRUE(pending);
  // What current() returns is kept to the end of the test and holds the ledger busy. The check
  // answers Unavailable at once; if it waited, this thread would wait for itself.
  auto held = trust.current();
  ASSERT_TRUE(held);
  EXPECT_EQ(pending->check_memory().error(), TrustFailure::Unavailable);
}

// The revisions run 1 and 2 for the local card, 3 for the peer and 4 for the revocation. The calls
// after that pass the right revision 4, so their refusals are due to the revoked local card and
// not to stale numbers.
TEST(DocumentTrustLocal, ApprovingAgainRenewsAndRevokingTheLocalCardIsFinal) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  w.clock->advance(test::kDay);
  // Approving the same card again keeps its entry and moves the expiry on.
  w.approve_local(trust);
  EXPECT_EQ(w.ledger(trust).entries.at(key_of(w.local_card)).expires_ms, w.later());

  const DocumentSecret peer = w.peer();
  w.approve_peer(trust, peer);
  // An approval of the local card prepared before it is revoked.
  auto late_local = trust.setup(3, w.now(), w.later());
  ASSERT_TRUE(late_local);
  ASSERT_TRUE(w.approve(trust, trust.revoke_card(w.local_card, 3, w.now())));
  EXPECT_EQ(w.ledger(trust).entries.at(key_of(w.local_card)).state, PinState::Retired);
  EXPECT_EQ(w.approve(trust, std::move(late_local)).error(), TrustFailure::Changed);

  const DocumentSecret other = w.peer();
  EXPECT_EQ(trust.setup(4, w.now(), w.later()).error(), TrustFailure::NotAllowed);
  EXPECT_EQ(trust.compare(card_of(other), 4, w.members, w.now(), w.later()).error(), TrustFailure::NotAllowed);
  EXPECT_EQ(trust.recovery(test::Company(0).recovery_text(), 4, w.now(), w.later()).error(), TrustFailure::NotAllowed);
  EXPECT_EQ(trust.revoke_card(card_of(peer), 4, w.now()).error(), TrustFailure::NotAllowed);
  EXPECT_EQ(trust.mailbox_pins(w.now()).error(), TrustFailure::NotAllowed);
  // The summary still answers, so that the state can be shown. The peer counts as verified
  // although the local card no longer is.
  const auto summary = trust.summary(w.members, w.now());
  ASSERT_TRUE(summary);
  EXPECT_FALSE(summary->local_approved);
  EXPECT_EQ(summary->verified_devices, 1u);
}

TEST(DocumentTrustLocal, TheLocalApprovalEndsWithItsExpiry) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  // A life of one minute, the shortest bound here, so that it alone decides the two comparisons
  // below.
  ASSERT_TRUE(w.approve(trust, trust.setup(0, w.now(), w.now() + 60'000)));
  const DocumentSecret peer = w.peer();
  // The clock is not moved; the later time is passed in. At 59'999 ms the local approval holds, at
  // 60'000 it is over.
  EXPECT_TRUE(trust.compare(card_of(peer), 1, w.members, w.now() + 59'999, w.later()));
  EXPECT_EQ(trust.compare(card_of(peer), 1, w.members, w.now() + 60'000, w.later()).error(), TrustFailure::NotAllowed);
}

// Each refused card is built to clash with the ledger, the members or this device in one chosen
// way, and the two accepted ones show that the rest of the setup is good.
TEST(DocumentTrustPairing, WhoMayBePaired) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  const DocumentSecret known = w.peer();
  w.approve_peer(trust, known);
  test::Company recovery_holder(0);
  w.approve_recovery(trust, recovery_holder.recovery_text());

  std::array<unsigned char, 32> seed{};
  // Builds a device for the known member. With same_seed it uses the shared seed as it stands;
  // without, it overwrites that seed first. The two devices that share a signing key must
  // therefore both be made before any call that passes false.
  const auto with = [&](const Uuid& device, age::X25519Identity identity, bool same_seed) {
    if (!same_seed) randombytes_buf(seed.data(), seed.size());
    return std::move(DocumentSecret::from_custodian(kProduction, w.company, known.user_id(), device,
                                                    std::move(identity), seed))
        .value();
  };
  randombytes_buf(seed.data(), seed.size());
  const DocumentSecret shares_key_a = with(test::random_v4(), age::X25519Identity::generate(), true);
  w.approve_peer(trust, shares_key_a);
  const DocumentSecret shares_key_b = with(test::random_v4(), age::X25519Identity::generate(), true);
  const auto identity_of = [](const DocumentSecret& s) {
    // Goes through the text form to obtain a second identity with the same key, as the secret
    // keeps its own.
    return age::X25519Identity::from_text(std::string(s.identity().text().view())).value();
  };
  const DocumentSecret shares_recipient = with(test::random_v4(), identity_of(known), false);
  // The approved device id with new keys: this has to go through a replacement, not a pairing.
  const DocumentSecret same_device = with(known.device_id(), age::X25519Identity::generate(), false);
  const DocumentSecret is_recovery = with(test::random_v4(), age::X25519Identity::from_text(std::string(recovery_holder.recovery.text().view())).value(), false);
  const DocumentSecret stranger = test::device(w.company, test::random_v4());
  // The user is a known member, so it is the company in the card that refuses it.
  const DocumentSecret elsewhere = test::device(test::random_v4(), known.user_id());
  // Takes this device's id under another user, with fresh keys.
  const DocumentSecret this_device = with(w.local.device_id(), age::X25519Identity::generate(), false);

  struct Case {
    const char* name;
    DocumentCard card;
    std::optional<TrustFailure> answer;
  } cases[] = {
      {"already approved: a renewal", card_of(known), std::nullopt},
      {"a new device of a member", card_of(test::device(w.company, known.user_id())), std::nullopt},
      {"another card for an approved device", card_of(same_device), TrustFailure::NotAllowed},
      {"another device's signing key", card_of(shares_key_b), TrustFailure::NotAllowed},
      {"another device's recipient", card_of(shares_recipient), TrustFailure::NotAllowed},
      {"the recovery recipient", card_of(is_recovery), TrustFailure::NotAllowed},
      {"not a member", card_of(stranger), TrustFailure::NotAllowed},
      {"another company", card_of(elsewhere), TrustFailure::NotAllowed},
      {"this device's id", card_of(this_device), TrustFailure::NotAllowed},
  };
  // Read once for the whole loop: comparing prepares and stores nothing, so it stays right.
  const std::uint64_t revision = w.revision(trust);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pending = trust.compare(c.card, revision, w.members, w.now(), w.later());
    EXPECT_EQ(pending.ok(), !c.answer);
    if (c.answer) {
      EXPECT_EQ(pending.error(), *c.answer);
    }
  }
  // The card would be accepted as a renewal; the old revision alone refuses it.
  EXPECT_EQ(trust.compare(card_of(known), revision - 1, w.members, w.now(), w.later()).error(), TrustFailure::Changed);
}

TEST(DocumentTrustPairing, AFullLedgerTakesNoNewKeyButRenewsItsOwn) {
  TrustWorld w;
  // A stored ledger of 100 entries: this device and 99 peers.
  Ledger full = Ledger::fresh();
  // Revision 1 marks it as a ledger already stored once, and the calls below name that revision.
  full.revision = 1;
  const auto add = [&](const DocumentCard& card) {
    full.entries.emplace(key_of(card), Pin{card, w.later(), PinState::Active});
  };
  add(w.local_card);
  std::vector<DocumentCard> peers;
  // The local card is counted in, so the loop stops at 99 peers.
  while (full.entries.size() < kLedgerMaxEntries) {
    peers.push_back(card_of(w.peer()));
    add(peers.back());
  }
  // Written straight into the store in place of a hundred approvals. It must be there before the
  // handle opens, because opening reads the record.
  w.store->record = encode_ledger(w.scope, w.local_card.signed_bytes, full).value();
  DocumentTrust trust = w.open();

  // Belongs to a member whose device is already in the ledger, so only the limit is left to refuse
  // it.
  const DocumentSecret newcomer = test::device(w.company, peers.front().keys.user_id);
  EXPECT_EQ(trust.compare(card_of(newcomer), 1, w.members, w.now(), w.later()).error(), TrustFailure::LimitReached);
  // Moves the clock on so that a renewed expiry differs from the one first stored.
  w.clock->advance(test::kDay);
  ASSERT_TRUE(w.approve(trust, trust.compare(peers.back(), 1, w.members, w.now(), w.later())));
  EXPECT_EQ(w.ledger(trust).entries.at(key_of(peers.back())).expires_ms, w.later());
  // A replacement retires one and adds one: still over the limit.
  EXPECT_EQ(trust.replace_cards(peers.front(), card_of(newcomer), 2, w.members, w.now(), w.later()).error(),
            TrustFailure::LimitReached);
}

TEST(DocumentTrustRecovery, TheRecipientMustBeWellFormedAndNobodysCard) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  const DocumentSecret retired = w.peer();
  w.approve_peer(trust, retired);
  // Retired but still in the ledger: its recipient stays taken, as the second case shows. This is
  // also the third revision, which the loop passes.
  ASSERT_TRUE(w.approve(trust, trust.revoke_card(card_of(retired), 2, w.now())));
  const std::string first = test::Company(0).recovery_text(), second = test::Company(0).recovery_text();
  struct Case {
    const char* name;
    std::string recipient;
    std::optional<TrustFailure> answer;
  } cases[] = {
      {"a recipient of its own", first, std::nullopt},
      {"a retired device's recipient", retired.public_part().recipient, TrustFailure::NotAllowed},
      {"the local device's recipient", w.local.public_part().recipient, TrustFailure::NotAllowed},
      {"upper case", [&] {
         // Upper case is valid Bech32 for the same key, yet the answer is Invalid: only the
         // lower-case spelling is taken. The truncated case drops the last of 62 characters.
         std::string up = first;
         for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return up;
       }(), TrustFailure::Invalid},
      {"truncated", first.substr(0, 61), TrustFailure::Invalid},
      {"not a recipient", "age1", TrustFailure::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pending = trust.recovery(c.recipient, 3, w.now(), w.later());
    EXPECT_EQ(pending.ok(), !c.answer);
    if (c.answer) {
      EXPECT_EQ(pending.error(), *c.answer);
    }
  }
  // A later recovery recipient replaces the earlier one.
  w.approve_recovery(trust, first);
  w.approve_recovery(trust, second);
  // The ledger holds a single recovery recipient, so the second approval overwrites the first and
  // does not add to it.
  EXPECT_EQ(w.ledger(trust).recovery->recipient, second);
}

TEST(DocumentTrustReplacement, OnlyAnotherApprovedDeviceOfTheSameMemberIsReplaced) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  // The third device has the same user as the first, so when it is offered as the successor only
  // its presence in the ledger can refuse it.
  const DocumentSecret old_device = w.peer(), other_member = w.peer(), in_ledger = test::device(w.company, old_device.user_id());
  w.approve_peer(trust, old_device);
  w.approve_peer(trust, other_member);
  w.approve_peer(trust, in_ledger);
  const DocumentSecret successor = test::device(w.company, old_device.user_id());
  // Belongs to the local user, so the case of the local card cannot fail for a change of user.
  const DocumentSecret own_successor = test::device(w.company, w.local.user_id());
  struct Case {
    const char* name;
    DocumentCard old_card, new_card;
    std::optional<TrustFailure> answer;
  } cases[] = {
      {"another device of the member", card_of(old_device), card_of(successor), std::nullopt},
      {"the local card", w.local_card, card_of(own_successor), TrustFailure::NotAllowed},
      {"a new card of another user", card_of(old_device), card_of(test::device(w.company, other_member.user_id())),
       TrustFailure::NotAllowed},
      {"a new device already in the ledger", card_of(old_device), card_of(in_ledger), TrustFailure::NotAllowed},
      {"an old card never approved", card_of(test::device(w.company, old_device.user_id())), card_of(successor),
       TrustFailure::NotAllowed},
      {"the same device", card_of(old_device), card_of(old_device), TrustFailure::NotAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The revision is 4, from the local card and three peers, and none of the cases moves it.
    auto pending = trust.replace_cards(c.old_card, c.new_card, 4, w.members, w.now(), w.later());
    EXPECT_EQ(pending.ok(), !c.answer);
    if (c.answer) {
      EXPECT_EQ(pending.error(), *c.answer);
    }
  }
  // A member who left cannot have devices replaced.
  std::vector<Uuid> without = {w.local.user_id()};
  EXPECT_EQ(trust.replace_cards(card_of(old_device), card_of(successor), 4, without, w.now(), w.later()).error(),
            TrustFailure::NotAllowed);
}

// A list must be sorted, without doubles, of version-4 ids and of 1 to 100 entries; a breach is
// Invalid. A good list that lacks the local user is NotAllowed. The list of 101 random ids lacks
// that user too and still gets Invalid, so the form is judged first.
TEST(DocumentTrustMembers, MemberListsAreStrictAndHoldTheLocalUser) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  const DocumentSecret peer = w.peer();
  std::vector<Uuid> unsorted = w.members;
  std::reverse(unsorted.begin(), unsorted.end());
  // In order apart from the repeated id, so it is the double that is refused.
  std::vector<Uuid> doubled = {w.members[0], w.members[0], w.members[1]};
  Uuid not_v4 = test::random_v4();
  not_v4[6] = 0x10;
  std::vector<Uuid> with_v1 = w.members;
  with_v1.push_back(not_v4);
  // Sorted again after the addition, or the order would be refused and not the version.
  std::sort(with_v1.begin(), with_v1.end());
  std::vector<Uuid> too_many;
  while (too_many.size() < 101) too_many.push_back(test::random_v4());
  std::sort(too_many.begin(), too_many.end());
  std::vector<Uuid> without_local = {peer.user_id()};
  struct Case {
    const char* name;
    std::vector<Uuid> members;
    TrustFailure answer;
  } cases[] = {
      {"none", {}, TrustFailure::Invalid},         {"unsorted", unsorted, TrustFailure::Invalid},
      {"doubled", doubled, TrustFailure::Invalid}, {"not version 4", with_v1, TrustFailure::Invalid},
      {"101", too_many, TrustFailure::Invalid},    {"without the local user", without_local, TrustFailure::NotAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both calls must judge a list alike, so that what is shown and what may be changed rest on
    // the same members.
    EXPECT_EQ(trust.compare(card_of(peer), 1, c.members, w.now(), w.later()).error(), c.answer);
    EXPECT_EQ(trust.summary(c.members, w.now()).error(), c.answer);
  }
}

// Clones share one state. After a failed write none of them may go on from what it remembers; the
// only way back is to open the ledger again and read what is stored.
TEST(DocumentTrustFailure, AFailedWriteFailsEveryCloneUntilOpenedAgain) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  DocumentTrust clone = trust.clone();
  w.approve_local(trust);
  const DocumentSecret peer = w.peer();
  // Prepared through the clone before the failure, to show that the failure reaches approvals
  // already waiting.
  auto waiting = clone.compare(card_of(peer), 1, w.members, w.now(), w.later());
  ASSERT_TRUE(waiting);
  w.store->fail_writes = true;
  EXPECT_EQ(w.approve(trust, trust.compare(card_of(peer), 1, w.members, w.now(), w.later())).error(),
            TrustFailure::Unavailable);
  // The store works again, but the handles stay failed: recovery does not depend on the next write
  // succeeding.
  w.store->fail_writes = false;
  EXPECT_EQ(clone.summary(w.members, w.now()).error(), TrustFailure::Unavailable);
  EXPECT_EQ(trust.setup(1, w.now(), w.later()).error(), TrustFailure::Unavailable);
  EXPECT_EQ(waiting->check_memory().error(), TrustFailure::Expired);
  EXPECT_EQ(w.approve(clone, std::move(waiting)).error(), TrustFailure::Expired);

  DocumentTrust reopened = w.open();
  // The failed write left revision 1 as it was, so the same peer can now be approved normally.
  EXPECT_EQ(w.revision(reopened), 1u);
  w.approve_peer(reopened, peer);
}

// A handle compares the store with what it last knew. The first call that finds a difference, or
// cannot read, answers Changed and fails the handle; calls after that answer Unavailable.
TEST(DocumentTrustFailure, ALedgerChangedBehindTheHandleFailsIt) {
  struct Case {
    const char* name;
    std::function<void(TrustWorld&)> change;
  } cases[] = {
      {"another handle stored a revision",
       [](TrustWorld& w) {
         // Opens the same store and makes revision 2, while the first handle still remembers 1.
         DocumentTrust other = w.open();
         w.approve_peer(other, w.peer());
       }},
      {"the record vanished", [](TrustWorld& w) { w.store->record.reset(); }},
      {"the store cannot be read", [](TrustWorld& w) { w.store->fail_reads = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrustWorld w;
    DocumentTrust trust = w.open();
    w.approve_local(trust);
    c.change(w);
    EXPECT_EQ(trust.summary(w.members, w.now()).error(), TrustFailure::Changed);
    // Readable again for the last case, so the second failure comes from the handle and not from
    // the store.
    w.store->fail_reads = false;
    EXPECT_EQ(trust.summary(w.members, w.now()).error(), TrustFailure::Unavailable);
  }
  // A record where none was when the handle opened.
  TrustWorld w;
  DocumentTrust trust = w.open();
  // Opened while the store is still empty. The revision 0 it passes below agrees with its own
  // memory, and the record written meanwhile is what gives it away.
  DocumentTrust early = w.open();
  w.approve_local(trust);
  EXPECT_EQ(early.setup(0, w.now(), w.later()).error(), TrustFailure::Changed);
}

// Checking before the write is not enough, since the write itself can be slow. The bound is the
// earliest of the pair's expiry, the local card's expiry and the two-minute window, and reaching
// it exactly is too late: a pair life of 30'000 ms with a delay of 30'000 is not stored.
TEST(DocumentTrustFailure, TheWriteMustLandBeforeTheApprovalsItReliesOnEnd) {
  // The keyring takes its time; by the moment of the write the bound passed.
  struct Case {
    const char* name;
    std::uint64_t local_life, pair_life, keyring_ms;
    bool stored;
  } cases[] = {
      {"in time", kThirtyDays, kThirtyDays, 60'000, true},
      {"the pair approval ran out", kThirtyDays, 30'000, 30'000, false},
      {"the local approval ran out", 40'000, kThirtyDays, 40'000, false},
      {"the review window ran out", kThirtyDays, kThirtyDays, 120'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrustWorld w;
    DocumentTrust trust = w.open();
    ASSERT_TRUE(w.approve(trust, trust.setup(0, w.now(), w.now() + c.local_life)));
    const DocumentSecret peer = w.peer();
    auto pending = trust.compare(card_of(peer), 1, w.members, w.now(), w.now() + c.pair_life);
    ASSERT_TRUE(pending);
    // Set only now, so that the local approval above is stored without delay. Only the monotonic
    // clock moves, so the bound has to be held on that clock.
    w.store->before_write = [&] { w.clock->advance_monotonic(c.keyring_ms); };
    EXPECT_EQ(w.approve(trust, std::move(pending)).ok(), c.stored);
    DocumentTrust reopened = w.open();
    // A new handle reads the store itself: revision 2 if the pair landed, otherwise still 1 from
    // the local approval.
    EXPECT_EQ(w.ledger(reopened).revision, c.stored ? 2u : 1u);
  }
}

TEST(DocumentTrustOpen, TheLocalCardMustBeTheScopesAndTheRecordItsOwn) {
  TrustWorld w;
  // The same company and user but another device id, so the card does not fit the scope.
  const DocumentSecret other = test::device(w.company, w.local.user_id());
  EXPECT_EQ(DocumentTrust::open(w.store, w.scope, card_of(other), w.clock).error(), TrustFailure::Invalid);
  DocumentTrust trust = w.open();
  w.approve_local(trust);
  // One flipped bit in the last byte makes the record Invalid.
  w.store->record->back() ^= 1;
  EXPECT_EQ(DocumentTrust::open(w.store, w.scope, w.local_card, w.clock).error(), TrustFailure::Invalid);
  w.store->fail_reads = true;
  // The record is still damaged, but a store that cannot be read is reported as Unavailable:
  // nothing is known about the record then.
  EXPECT_EQ(DocumentTrust::open(w.store, w.scope, w.local_card, w.clock).error(), TrustFailure::Unavailable);
}

TEST(DocumentTrustSummary, WhatSetupShows) {
  TrustWorld w;
  DocumentTrust trust = w.open();
  auto empty = trust.summary(w.members, w.now());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->revision, 0u);
  EXPECT_FALSE(empty->local_approved);
  EXPECT_EQ(empty->verified_devices, 0u);
  EXPECT_FALSE(empty->recovery_recipient);
  EXPECT_FALSE(empty->recovery_approved);

  w.approve_local(trust);
  const DocumentSecret short_lived = w.peer(), lasting = w.peer(), retired = w.peer(), departed = w.peer();
  // Ends after a minute, like the recovery approval below, so that one later summary shows both
  // run out.
  w.approve_peer(trust, short_lived, w.now() + 60'000);
  w.approve_peer(trust, lasting);
  w.approve_peer(trust, retired);
  w.approve_peer(trust, departed);
  ASSERT_TRUE(w.approve(trust, trust.revoke_card(card_of(retired), w.revision(trust), w.now())));
  const std::string recovery = test::Company(0).recovery_text();
  w.approve_recovery(trust, recovery, w.now() + 60'000);

  std::vector<Uuid> members = w.members;
  // The departed user's device stays active in the ledger; only the member list changes.
  std::erase(members, departed.user_id());
  auto now = trust.summary(members, w.now());
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->local_approved);
  // The short-lived and the lasting device. The retired one is revoked, the departed one has no
  // member, and the local card is not counted.
  EXPECT_EQ(now->verified_devices, 2u);
  EXPECT_EQ(now->recovery_recipient, recovery);
  EXPECT_TRUE(now->recovery_approved);
  // One for the local card, four peers, one revocation and the recovery recipient.
  EXPECT_EQ(now->revision, 7u);
  auto later = trust.summary(members, w.now() + 60'000);
  ASSERT_TRUE(later);
  // At exactly 60'000 ms the short-lived approval is over, which leaves the lasting device.
  EXPECT_EQ(later->verified_devices, 1u);
  EXPECT_FALSE(later->recovery_approved);
  // An expired recipient is still named, so that it can be shown and approved again.
  EXPECT_EQ(later->recovery_recipient, recovery);
}

}  // namespace
}  // namespace velmar::document_crypto
