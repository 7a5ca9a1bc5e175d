// The trust store: enrollment and authorization rules, copy-then-publish and
// its tokens, suspension and resume, and a store bound to its record that
// notices another writer.
#include "trust/trust_store.hpp"

#include <gtest/gtest.h>

#include "trust/trust_fixture.hpp"
#include "trust/trust_record.hpp"

namespace velmar::trust::fixture {
namespace {

constexpr std::uint64_t kNow = 1'800'000'000'000;
// 30 days in milliseconds is 2,592,000,000, more than a 32-bit int can hold, so the ull suffix is
// needed to make the product 64-bit. kExpiry comes to 1,802,592,000,000.
constexpr std::uint64_t kExpiry = kNow + 30ull * 24 * 3600 * 1000;


// Call only on a failed result: it reads the error without looking at ok() first, so the tests
// assert the failure before using it.
ChatErrorKind kind_of(const Result<Ok, ChatError>& r) { return r.error().kind; }

// Fills the table to 64 entries: the local device and 63 peers.
void fill(TrustStore& store) {
  // Enrolling a pair stores both devices. The first round adds the local device and peer 0; each
  // later round pairs the peer before, already known, with one new peer. That gives 2 + 62 = 64
  // entries, with peers 0 to 62 in the table.
  for (std::uint8_t i = 0; i < 63; i += 1) {
    const DeviceRef a = i == 0 ? local_device_ref() : peer_device(static_cast<std::uint8_t>(i - 1));
    ASSERT_TRUE(store.enroll_verified_pair(kProd, company, a, peer_device(i), kExpiry, kNow).ok());
  }
  ASSERT_EQ(store.ledger().pairs.size(), 64u);
}

TEST(TrustStoreEnrollment, RefusalsAndTheirKinds) {
  PublicKey small_order{};
  small_order[0] = 1;  // the identity point
  // The high half of byte 6 holds the UUID version, so 0x10 makes this a version 1 id.
  Uuid not_v4 = uuid(0x55);
  not_v4[6] = 0x10;
  struct Case {
    const char* name;
    DeviceRef a, b;
    std::uint64_t expiry;
    ChatErrorKind error;
  };
  // The expiry has to lie strictly after now, so kNow itself is already too late. Pairing a device
  // with itself answers with the same kind as a past expiry, although its expiry here is valid.
  const std::vector<Case> cases = {
      {"expiry equal to now", local_device_ref(), peer_device(0), kNow, ChatErrorKind::Expired},
      {"expiry in the past", local_device_ref(), peer_device(0), kNow - 1, ChatErrorKind::Expired},
      {"same device twice", peer_device(0), peer_device(0), kExpiry, ChatErrorKind::Expired},
      {"small-order key", local_device_ref(), {uuid(0x55), uuid(0x66), small_order}, kExpiry, ChatErrorKind::InvalidKey},
      {"user id not version 4", local_device_ref(), {not_v4, uuid(0x66), key_of(9)}, kExpiry, ChatErrorKind::InvalidKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrustStore store;
    auto enrolled = store.enroll_verified_pair(kProd, company, c.a, c.b, c.expiry, kNow);
    ASSERT_FALSE(enrolled.ok());
    EXPECT_EQ(kind_of(enrolled), c.error);
    // In the key and id cases only the second device is bad, yet the first is not kept either: a
    // pair is enrolled whole or not at all.
    EXPECT_TRUE(store.ledger().pairs.empty());
  }
}

TEST(TrustStoreEnrollment, ReEnrollingRaisesTheGenerationAndMovesTheExpiry) {
  TrustStore store;
  ASSERT_TRUE(store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), kExpiry, kNow).ok());
  // Entries are found by environment, company, user and device. The public key is not part of the
  // lookup, which is why a device returning with another key meets its old entry.
  const TrustScope key{kProd, company, peer_device(0).user, peer_device(0).device};
  EXPECT_EQ(store.ledger().pairs.at(key).generation, 1u);
  ASSERT_TRUE(store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), kExpiry + 5, kNow).ok());
  EXPECT_EQ(store.ledger().pairs.at(key).generation, 2u);
  // The new expiry replaces the old one and the generation goes from 1 to 2, with no second entry
  // made.
  EXPECT_EQ(store.ledger().pairs.at(key).expires_at, kExpiry + 5);

  // A device already known with another key is a changed verification.
  DeviceRef rekeyed = peer_device(0);
  rekeyed.public_key = key_of(99);
  auto changed = store.enroll_verified_pair(kProd, company, local_device_ref(), rekeyed, kExpiry, kNow);
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(kind_of(changed), ChatErrorKind::VerificationChanged);
  // The refused enrollment must not overwrite the verified key, or the next attempt with the new
  // key would pass.
  EXPECT_EQ(store.ledger().pairs.at(key).public_key, peer_device(0).public_key);
}

TEST(TrustStoreEnrollment, AFullTableTakesNoNewDeviceButReEnrollsKnownOnes) {
  TrustStore store;
  fill(store);
  // Peer 70 was not added by fill and would be entry 65.
  auto full = store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(70), kExpiry, kNow);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(kind_of(full), ChatErrorKind::LimitReached);
  // Both devices of this pair are already in the table, so the entries are updated in place and
  // the limit does not apply.
  EXPECT_TRUE(store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(5), kExpiry, kNow).ok());
}

TEST(TrustStoreAuthorization, AnswersForEachStateOfTheEntry) {
  TrustStore store;
  ASSERT_TRUE(store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), kExpiry, kNow).ok());
  // Changes are made on a candidate copy and take effect with publish. Peer 0 is marked revoked
  // this way, leaving the local device valid.
  TrustStore revoked = store.candidate();
  revoked.ledger().pairs.at({kProd, company, peer_device(0).user, peer_device(0).device}).revoked = true;
  ASSERT_TRUE(store.publish(std::move(revoked)).ok());

  DeviceRef rekeyed = local_device_ref();
  rekeyed.public_key = key_of(99);
  struct Case {
    const char* name;
    Uuid company;
    DeviceRef identity;
    std::uint64_t now;
    std::optional<ChatErrorKind> error;
  };
  // The expiry is exclusive: one millisecond before it the identity is accepted, at it the answer
  // is Expired. A revoked device gives the same kind as a changed key, while a device with no
  // entry is Unverified. The company belongs to the lookup, so a known device under another
  // company counts as never verified.
  const std::vector<Case> cases = {
      {"verified and current", company, local_device_ref(), kExpiry - 1, std::nullopt},
      {"at the expiry", company, local_device_ref(), kExpiry, ChatErrorKind::Expired},
      {"other key", company, rekeyed, kNow, ChatErrorKind::VerificationChanged},
      {"revoked", company, peer_device(0), kNow, ChatErrorKind::VerificationChanged},
      {"never verified", company, peer_device(1), kNow, ChatErrorKind::Unverified},
      {"another company", uuid(0x12), local_device_ref(), kNow, ChatErrorKind::Unverified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = store.authorize_local_identity(kProd, c.company, c.identity, c.now);
    if (c.error) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(kind_of(answer), *c.error);
    } else {
      EXPECT_TRUE(answer.ok());
    }
  }
}

TEST(TrustStorePublish, OnlyAChangedPairTableReplacesTheTrustToken) {
  TrustStore store;
  ASSERT_TRUE(store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), kExpiry, kNow).ok());
  const Token trust = store.trust_token(), published = store.publish_token();
  TrustStore same = store.candidate();
  // Touches only the retained table and leaves the pairs equal. The publish token must then change
  // and the trust token must not, so holders of the trust token are not disturbed by changes that
  // have nothing to do with trust.
  same.ledger().retained[{kProd, company, uuid(0x70), 0}] = 7;
  ASSERT_TRUE(store.publish(std::move(same)).ok());
  EXPECT_EQ(store.trust_token(), trust);
  EXPECT_NE(store.publish_token(), published);
  EXPECT_EQ(store.ledger().retained.size(), 1u);

  // Adding peer 1 changes the pair table, which does replace the trust token.
  ASSERT_TRUE(store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(1), kExpiry, kNow).ok());
  EXPECT_NE(store.trust_token(), trust);
}

TEST(TrustStoreSuspension, ASuspendedStoreAnswersClosedUntilResumedUnderItsId) {
  TrustStore store;
  ASSERT_TRUE(store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), kExpiry, kNow).ok());
  const auto admission = store.admission();
  const Token trust = store.trust_token();
  // The state moves into the returned suspension, and the store refuses work until that same
  // suspension is resumed into it.
  auto suspended = store.suspend_native();
  ASSERT_TRUE(suspended.ok());
  EXPECT_EQ(store.admission(), admission) << "the admission stays with the store";

  // The calls capture the store by reference and run only in the loop below, against the suspended
  // store. Each would succeed on a store in use, so Closed can come only from the suspension.
  const std::vector<std::pair<const char*, std::function<Result<Ok, ChatError>()>>> answers = {
      {"check_read_memory", [&] { return store.check_read_memory(); }},
      {"read_snapshot",
       [&]() -> Result<Ok, ChatError> {
         VELMAR_TRY_VOID(store.read_snapshot());
         return Ok{};
       }},
      {"authorize_local_identity",
       [&] { return store.authorize_local_identity(kProd, company, local_device_ref(), kNow); }},
      {"enroll_verified_pair",
       [&] { return store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(1), kExpiry, kNow); }},
      {"suspend_native",
       [&]() -> Result<Ok, ChatError> {
         VELMAR_TRY_VOID(store.suspend_native());
         return Ok{};
       }},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    auto got = answer();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(kind_of(got), ChatErrorKind::Closed);
  }

  // Another suspension's id leaves this one suspended.
  TrustStore other;
  auto foreign = other.suspend_native();
  ASSERT_TRUE(foreign.ok());
  // resume_into takes the suspension as an rvalue and uses it up, so the suspension of the other
  // store is spent here while the store under test stays suspended.
  auto wrong = std::move(*foreign).resume_into(store);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(kind_of(wrong), ChatErrorKind::Closed);
  EXPECT_FALSE(store.check_read_memory().ok());

  // Enrolled while suspended, then put back.
  ASSERT_TRUE(suspended->state().enroll_verified_pair(kProd, company, local_device_ref(), peer_device(1), kExpiry, kNow).ok());
  // Resuming publishes the state as it is now, with the peer enrolled meanwhile. The pair table
  // has grown, so the trust token below differs from the one before the suspension, while the
  // admission is still the same.
  ASSERT_TRUE(std::move(*suspended).resume_into(store).ok());
  EXPECT_TRUE(store.authorize_local_identity(kProd, company, peer_device(1), kNow).ok());
  EXPECT_NE(store.trust_token(), trust);
  EXPECT_EQ(store.admission(), admission);
}

TEST(TrustStoreSuspension, ARefusedResumeDropsTheSuspendedState) {
  TrustStore store, elsewhere;
  ASSERT_TRUE(store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), kExpiry, kNow).ok());
  auto suspended = store.suspend_native();
  ASSERT_TRUE(suspended.ok());
  // The first attempt goes to a store that was not suspended and is refused, which also uses up
  // the state.
  ASSERT_FALSE(std::move(*suspended).resume_into(elsewhere).ok());
  // The target is now the right store, but there is no state left to put back. A suspension gives
  // one attempt, and a wrong target cannot be corrected afterwards.
  auto late = std::move(*suspended).resume_into(store);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(kind_of(late), ChatErrorKind::Closed);
  EXPECT_FALSE(store.check_read_memory().ok()) << "still suspended";
}

// Several trust stores are opened over the one storage_ to act as separate writers. records_ and
// dir_ come first because storage_ is built from both.
class BoundStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryRecords> records_ = std::make_shared<MemoryRecords>();
  LockDir dir_;
  std::shared_ptr<ProtectedStore> storage_ = std::make_shared<LocalStore>(records_, dir_.path);
};

TEST_F(BoundStoreTest, EnrollmentsSurviveReopeningAndAnotherWriterIsNoticed) {
  auto mine = TrustStore::open_native(storage_, local_scope());
  ASSERT_TRUE(mine.ok());
  // No record exists yet, so opening succeeds with an empty ledger and the first enrollment writes
  // it.
  EXPECT_TRUE(mine->ledger().pairs.empty());
  ASSERT_TRUE(mine->enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), kExpiry, kNow).ok());

  auto theirs = TrustStore::open_native(storage_, local_scope());
  ASSERT_TRUE(theirs.ok());
  // The second store has only the stored record to go by, so equal ledgers show that the
  // enrollment was written and read back in full.
  EXPECT_EQ(theirs->ledger(), mine->ledger());
  ASSERT_TRUE(theirs->enroll_verified_pair(kProd, company, local_device_ref(), peer_device(1), kExpiry, kNow).ok());

  // The record moved under it: refused, and closed from then on.
  const Ledger before = mine->ledger();
  // mine still expects the record it wrote itself, but theirs has replaced it. The pair is valid,
  // so the refusal comes from the changed record alone.
  auto moved = mine->enroll_verified_pair(kProd, company, local_device_ref(), peer_device(2), kExpiry, kNow);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(kind_of(moved), ChatErrorKind::VerificationChanged);
  // The ledger in memory is replaced only after the record is written, so a refused write leaves
  // no trace of peer 2.
  EXPECT_EQ(mine->ledger(), before);
  auto closed = mine->authorize_local_identity(kProd, company, local_device_ref(), kNow);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(kind_of(closed), ChatErrorKind::Closed);

  auto reopened = TrustStore::open_native(storage_, local_scope());
  ASSERT_TRUE(reopened.ok());
  // The local device, peer 0 from the first writer and peer 1 from the second make 3. Peer 2 was
  // refused and is absent.
  EXPECT_EQ(reopened->ledger().pairs.size(), 3u) << "both writers' pairs are kept";
}

TEST_F(BoundStoreTest, AFailedPublishLeavesTheTablesAsTheyWere) {
  auto store = TrustStore::open_native(storage_, local_scope());
  ASSERT_TRUE(store.ok());
  // A ledger without the local device cannot be written.
  auto refused = store->enroll_verified_pair(kProd, company, peer_device(0), peer_device(1), kExpiry, kNow);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(kind_of(refused), ChatErrorKind::Unverified);
  EXPECT_TRUE(store->ledger().pairs.empty());
  // Neither the record nor its marker may remain, so the refusal has to come before the first
  // insert or leave nothing behind.
  EXPECT_TRUE(records_->items.empty());
}

}  // namespace
}  // namespace velmar::trust::fixture
