// Admitted reads of a shared trust store: the 8 request permits and the
// ninth request (on a clock the test moves), answers refused once the pair
// table changed, reads overtaken by publishes, a check that fails without a
// result, and eight readers beside a writer on a store bound to its record,
// which stays open.
#include "trust/native_reads.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/held_clock_threads.hpp"
#include "trust/now_ms.hpp"
#include "trust/trust_fixture.hpp"
#include "trust/trust_record.hpp"

namespace velmar::trust::fixture {
namespace {

using namespace std::chrono_literals;

// The ull suffix keeps the product in 64 bits: 30 days are 2,592,000,000 ms, more than a 32-bit
// int can hold.
std::uint64_t expiry() { return peer::now_ms() + 30ull * 24 * 3600 * 1000; }

class AdmittedReads : public ::testing::Test {
 protected:
  // The admission has to be swapped before the first read, or waits for a permit would not run on
  // clock_. One peer is enrolled so that authorize() has a pair table to read.
  void SetUp() override {
    shared_->store.adopt_admission(std::make_shared<Admission>(clock_));
    ASSERT_TRUE(shared_->store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), expiry(), peer::now_ms()).ok());
  }

  // With wait false, a request that finds no free permit is refused at once; with true it waits
  // for one until the deadline on clock_.
  Result<TrustRead, ChatError> authorize(bool wait = false) {
    return admitted_authorization(shared_, kProd, company, local_device_ref(), wait);
  }

  // A TrustRead keeps its permit for as long as it lives, so the returned vector decides how many
  // of the 8 are taken. A refused read is left out of it, and callers that need the full count
  // check the size.
  std::vector<TrustRead> hold(int count) {
    std::vector<TrustRead> held;
    for (int i = 0; i < count; ++i) {
      auto read = authorize();
      EXPECT_TRUE(read.ok()) << "read " << i;
      if (read) held.push_back(std::move(*read));
    }
    return held;
  }

  // Takes the store mutex itself, so the caller must not hold it. SetUp has already enrolled
  // device 0; an n from 1 up adds a new pair and so surely changes the table.
  void publish_pairs(std::uint8_t n) {
    std::lock_guard hold(shared_->mutex);
    ASSERT_TRUE(shared_->store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(n), expiry(), peer::now_ms()).ok());
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::shared_ptr<SharedTrustStore> shared_ = std::make_shared<SharedTrustStore>();
};

TEST_F(AdmittedReads, TheNinthRequestIsBusyOrWaitsUntilTheDeadline) {
  auto held = hold(8);
  ASSERT_EQ(held.size(), 8u);

  auto busy = authorize(false);
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error().kind, ChatErrorKind::Busy);

  // The clock's count of parks keeps growing, so the baseline is read before the waiter starts;
  // the waits below are then for parks made after this point.
  const std::size_t parked = clock_->parked();
  auto waiting = std::async(std::launch::async, [&] { return authorize(true); });
  ASSERT_TRUE(clock_->wait_parked(parked + 1));
  clock_->advance(5s - 1ms);
  // At 4999 ms the waiter wakes, finds time left and parks a second time. Waiting for that park
  // proves it looked at the new time; without it, the timeout check below could pass just because
  // the thread had not run yet.
  ASSERT_TRUE(clock_->wait_parked(parked + 2));
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "gave up before 5 s";
  // This brings the total to exactly 5000 ms, so the deadline itself already counts as expired.
  clock_->advance(1ms);
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
  auto expired = waiting.get();
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error().kind, ChatErrorKind::Expired);

  // One that waits is admitted once a held read goes.
  const std::size_t again = clock_->parked();
  auto admitted = std::async(std::launch::async, [&] { return authorize(true); });
  ASSERT_TRUE(clock_->wait_parked(again + 1));
  // The permit is given back before the clock moves, so a waiter woken by the step finds it free.
  // The 25 ms step is far below 5 s, so the answer cannot be an expiry.
  held.pop_back();
  clock_->advance(25ms);
  ASSERT_EQ(admitted.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(admitted.get().ok());
}

TEST_F(AdmittedReads, APublishThatChangesThePairsInvalidatesHeldReads) {
  auto held = hold(2);
  {
    std::lock_guard hold(shared_->mutex);
    TrustStore same = shared_->store.candidate();
    // Only the retained table differs in this candidate. The publish succeeds and the held reads
    // stay good, so a read is tied to the pair table and not to the number of publishes.
    same.ledger().retained[{kProd, company, uuid(0x70), 0}] = 7;
    ASSERT_TRUE(shared_->store.publish(std::move(same)).ok());
  }
  for (const auto& read : held) EXPECT_TRUE(read.check().ok()) << "the pairs did not change";

  publish_pairs(1);
  for (const auto& read : held) {
    auto checked = read.check();
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().kind, ChatErrorKind::VerificationChanged);
  }
  EXPECT_TRUE(authorize().ok()) << "a new read sees the new table";
}

TEST_F(AdmittedReads, AReadOvertakenByAPublishThreeTimesIsBusy) {
  int attempts = 0;
  auto overtaken = admitted_read(
      shared_,
      [&](TrustStore&, std::uint64_t) -> Result<Ok, ChatError> {
        // The callback publishes an unchanged candidate on the shared store while its own read is
        // under way, so the attempt is overtaken every time it runs. After the third one the
        // answer is Busy, with no fourth try.
        ++attempts;
        std::lock_guard hold(shared_->mutex);
        EXPECT_TRUE(shared_->store.publish(shared_->store.candidate()).ok());
        return Ok{};
      },
      false);
  ASSERT_FALSE(overtaken.ok());
  EXPECT_EQ(overtaken.error().kind, ChatErrorKind::Busy);
  EXPECT_EQ(attempts, 3);
  // Eight new reads fit only if the overtaken one kept none of the 8 permits.
  EXPECT_EQ(hold(8).size(), 8u) << "the request permit was given back";
}

TEST_F(AdmittedReads, ACheckEndingWithoutAResultClosesTheStore) {
  auto held = hold(1);
  auto failed = admitted_read(
      shared_, [](TrustStore&, std::uint64_t) -> Result<Ok, ChatError> { throw std::runtime_error("check broke"); },
      false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, ChatErrorKind::Closed);
  // Tests a read taken before the failure and a new one. The conditional drops the TrustRead so
  // that both answers have the same type; on refusal it asks a second time to get the error.
  for (auto answer : {held[0].check(), authorize().ok() ? Result<Ok, ChatError>(Ok{}) : fail(authorize().error())}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, ChatErrorKind::Closed);
  }
}

TEST_F(AdmittedReads, ReadsTakenBeforeASuspensionFailAfterIt) {
  auto held = hold(1);
  // The optional lets the suspension be created under the mutex and live on after the mutex is
  // released, until resume_into consumes it.
  std::optional<NativeTrustSuspension> suspended;
  {
    std::lock_guard hold(shared_->mutex);
    suspended.emplace(shared_->store.suspend_native().value());
  }
  for (auto answer : {held[0].check(), authorize().ok() ? Result<Ok, ChatError>(Ok{}) : fail(authorize().error())}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, ChatErrorKind::Closed);
  }
  {
    std::lock_guard hold(shared_->mutex);
    ASSERT_TRUE(std::move(*suspended).resume_into(shared_->store).ok());
  }
  // Resuming opens the store for new reads but does not revive old ones: the held read moves from
  // Closed to VerificationChanged, and its owner has to authorize again.
  auto checked = held[0].check();
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().kind, ChatErrorKind::VerificationChanged);
  EXPECT_TRUE(authorize().ok());
}

TEST(AdmittedReadsOnStorage, EightReadersBesideAWriterLoseNoUpdateAndLeaveTheStoreOpen) {
  // On a lock clock held still, no read may wait on it: the process's own
  // readers and writer only ever wait for each other, in turn.
  const auto held_still = std::make_shared<ManualClock>();
  const struct {
    const char* name;
    std::shared_ptr<WaitClock> lock_clock;
    std::shared_ptr<ManualClock> held;
  } cases[] = {{"the steady clock", steady_wait_clock(), nullptr}, {"a clock held still", held_still, held_still}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto records = std::make_shared<MemoryRecords>();
    LockDir dir;
    auto storage = std::make_shared<LocalStore>(records, dir.path, LocalStoreOptions{LockWait{c.lock_clock}, {}});
    auto shared = std::make_shared<SharedTrustStore>();
    shared->store = TrustStore::open_native(storage, local_scope()).value();
    ASSERT_TRUE(shared->store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), expiry(), peer::now_ms()).ok());

    constexpr int kWrites = 12, kReadsEach = 10;
    velmar::test::HeldClockThreads<std::vector<ChatErrorKind>> threads(c.held);
    for (int r = 0; r < 8; ++r)
      threads.start([&] {
        std::vector<ChatErrorKind> refused;
        for (int i = 0; i < kReadsEach; ++i) {
          // The read dies at the end of its iteration, so eight readers hold at most eight permits
          // at once and none of them has to wait for a ninth.
          auto read = admitted_authorization(shared, kProd, company, local_device_ref(), true);
          if (!read) refused.push_back(read.error().kind);
        }
        return refused;
      });
    // The writer runs beside them too, so a wait it wrongly makes on the
    // held clock ends the test in time as well.
    threads.start([&] {
      std::vector<ChatErrorKind> refused;
      for (std::uint8_t n = 1; n <= kWrites; ++n) {
        // The mutex is taken anew for each enrolment, which lets readers in between two writes.
        std::lock_guard hold(shared->mutex);
        auto enrolled = shared->store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(n), expiry(),
                                                           peer::now_ms());
        if (!enrolled) refused.push_back(enrolled.error().kind);
      }
      return refused;
    });
    auto answers = threads.answers(60s);
    // The writer was started last, so its answer is the last one; it is taken off before the loop
    // over the readers.
    ASSERT_TRUE(answers.back().has_value()) << "the writer never ended";
    EXPECT_TRUE(answers.back()->empty()) << "an enrolment failed";
    answers.pop_back();
    for (const auto& refused : answers) {
      ASSERT_TRUE(refused.has_value()) << "a reader never ended";
      // A read may lose to the writer (its table changed, or three publishes
      // overtook it); it never runs out of time or finds the store closed.
      for (ChatErrorKind kind : *refused)
        EXPECT_TRUE(kind == ChatErrorKind::VerificationChanged || kind == ChatErrorKind::Busy) << static_cast<int>(kind);
    }
    auto stored = storage->read(local_scope());
    ASSERT_TRUE(stored.ok() && stored->has_value());
    const auto decoded = decode(local_scope(), **stored).value();
    // Read back from storage, not from the store in memory: the local device, peer 0 and 12
    // written peers make 14 pairs, and the first enrolment plus 12 more make revision 13. A lost
    // update would leave either number short.
    EXPECT_EQ(decoded.ledger.pairs.size(), 2u + kWrites);
    EXPECT_EQ(decoded.revision, 1u + kWrites);
    EXPECT_TRUE(admitted_authorization(shared, kProd, company, local_device_ref(), false).ok()) << "the store closed";
  }
}

}  // namespace
}  // namespace velmar::trust::fixture
