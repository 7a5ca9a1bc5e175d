// Signed-in lifetimes and permits: the revocation list's transitions, the
// end of a lifetime, and real threads racing on one lifetime.
#include "cloud/auth_lifetime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/auth_verifier.hpp"
#include "racing_threads.hpp"

namespace velmar::cloud {
namespace {

// Counts its revokes and, if given a list, also notes its id there. `order` and `order_lock` go
// together: the lock is used whenever the list is set, so it must not be null then.
class CountingTarget final : public AuthRevocationTarget {
 public:
  explicit CountingTarget(int id = 0, std::vector<int>* order = nullptr, std::mutex* order_lock = nullptr)
      : id_(id), order_(order), order_lock_(order_lock) {}
  void revoke() noexcept override {
    revoked.fetch_add(1);
    if (order_) {
      std::lock_guard guard(*order_lock_);
      order_->push_back(id_);
    }
  }
  // Atomic because revokes may come from one thread while other threads are running.
  std::atomic<int> revoked{0};

 private:
  int id_;
  std::vector<int>* order_;
  std::mutex* order_lock_;
};

// The returned vector holds the only owning reference to each target, so resetting an element
// destroys that target. The tests use this to play an owner that lets go.
std::vector<std::shared_ptr<CountingTarget>> make_targets(std::size_t count) {
  std::vector<std::shared_ptr<CountingTarget>> targets;
  for (std::size_t i = 0; i < count; ++i) targets.push_back(std::make_shared<CountingTarget>());
  return targets;
}

// The ASSERT leaves only this helper; the calling test goes on after a failure.
void expect_denied(const Result<Ok, NativeError>& result) {
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().to_json(), auth_verifier::denied().to_json());
}

TEST(AuthVerifier, BothErrorsCarryCodeAndMessageOnly) {
  EXPECT_EQ(auth_verifier::denied().to_json(),
            (nlohmann::json{{"code", "cloud_unauthenticated"},
                            {"message", "Velmar could not verify this account. Sign in again."}}));
  EXPECT_EQ(auth_verifier::unavailable().to_json(),
            (nlohmann::json{{"code", "cloud_unauthenticated"},
                            {"message", "Account verification is unavailable. Try again later."}}));
}

enum class Outcome { Ok, Busy, Denied };

// Each row: a lifetime brought to a state, then one more target attached.
struct AttachCase {
  std::string name;
  std::size_t live_before;    // distinct targets attached first
  std::size_t dropped;        // of those, dropped elsewhere before the attach
  bool again;                 // the attach is of the first target, not a new one
  bool ended;                 // the lifetime ended before the attach
  Outcome outcome;
  // Dropped targets do not count. With eight attached, one dropped and one added, it is 8 - 1 + 1
  // = 8; with all eight dropped and one added, it is 1.
  int revoked_at_end;         // revokes seen in all once the lifetime has ended
};

// The limit is eight distinct live targets. Attaching one that is already listed succeeds without
// using an entry, even when the list is full, and dropped ones give their entry back at the next
// attach.
TEST(AuthLifetime, AttachTransitions) {
  const std::vector<AttachCase> cases = {
      {"fresh lifetime takes a target", 0, 0, false, false, Outcome::Ok, 1},
      {"the same target twice keeps one entry", 1, 0, true, false, Outcome::Ok, 1},
      {"the same target at the limit is no ninth entry", 8, 0, true, false, Outcome::Ok, 8},
      {"an eighth distinct target fits", 7, 0, false, false, Outcome::Ok, 8},
      {"a ninth distinct live target is busy", 8, 0, false, false, Outcome::Busy, 8},
      {"a ninth fits once one of the eight was dropped", 8, 1, false, false, Outcome::Ok, 8},
      {"dropped targets are pruned, not revoked", 8, 8, false, false, Outcome::Ok, 1},
      {"an ended lifetime registers nothing", 0, 0, false, true, Outcome::Denied, 0},
      {"an ended lifetime with targets refuses a new one", 3, 0, false, true, Outcome::Denied, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lifetime = std::make_shared<AuthLifetime>();
    const AuthPermit permit(lifetime);
    auto before = make_targets(c.live_before);
    for (const auto& target : before) ASSERT_TRUE(permit.attach_revocation_target(target).ok());
    // Drops from the back, which leaves before.front() in place for the rows that attach the first
    // target again.
    for (std::size_t i = 0; i < c.dropped; ++i) before[before.size() - 1 - i].reset();
    if (c.ended) lifetime->invalidate();

    auto added = c.again ? before.front() : std::make_shared<CountingTarget>();
    const auto result = permit.attach_revocation_target(added);
    switch (c.outcome) {
      case Outcome::Ok: EXPECT_TRUE(result.ok()); break;
      case Outcome::Denied: expect_denied(result); break;
      case Outcome::Busy:
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().to_json(), NativeError::busy("Native account lifetimes").to_json());
        break;
    }

    // For the rows that ended earlier this is a second end, and it must add no revokes: the row
    // with three targets stays at 3.
    lifetime->invalidate();
    // In an `again` row `added` is also before.front(), so counting it here would count it twice.
    int revoked = c.again ? 0 : added->revoked.load();
    for (const auto& t : before) revoked += t ? t->revoked.load() : 0;
    EXPECT_EQ(revoked, c.revoked_at_end);
    for (const auto& t : before) {
      if (t) {
        EXPECT_EQ(t->revoked.load(), 1) << "every live target is revoked exactly once";
      }
    }
    if (c.outcome != Outcome::Ok) {
      EXPECT_EQ(added->revoked.load(), 0) << "a refused target is never revoked";
    }
  }
}

// The lifetime is still live, so the refusal concerns the argument and has its own code, distinct
// from denied and busy.
TEST(AuthLifetime, NullTargetIsRefused) {
  auto lifetime = std::make_shared<AuthLifetime>();
  const auto result = lifetime->attach(nullptr);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, NativeError::Code::InvalidArgument);
}

TEST(AuthLifetime, EndRevokesLiveTargetsOnceInAttachOrder) {
  std::vector<int> order;
  std::mutex order_lock;
  auto lifetime = std::make_shared<AuthLifetime>();
  std::vector<std::shared_ptr<CountingTarget>> targets;
  for (int id = 0; id < 5; ++id) {
    targets.push_back(std::make_shared<CountingTarget>(id, &order, &order_lock));
    ASSERT_TRUE(lifetime->attach(targets.back()).ok());
  }
  targets[2].reset();  // dropped elsewhere: skipped

  // Called twice: the second end must add nothing to the list. With id 2 dropped, the order is 0,
  // 1, 3, 4.
  lifetime->invalidate();
  lifetime->invalidate();

  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_TRUE(lifetime->invalidated());
}

TEST(AuthPermit, FailsForeverOnceItsLifetimeEnded) {
  auto first = std::make_shared<AuthLifetime>();
  const AuthPermit held(first);
  // Copied before the end on purpose: a copy refers to the same lifetime and fails together with
  // the original.
  const AuthPermit copy = held;
  ASSERT_TRUE(held.check().ok());

  first->invalidate();
  // The token manager moves on to a new lifetime; the old permits stay bound.
  auto next = std::make_shared<AuthLifetime>();
  const AuthPermit fresh(next);

  expect_denied(held.check());
  expect_denied(copy.check());
  EXPECT_EQ(held.lifetime(), first);
  EXPECT_TRUE(fresh.check().ok());
  EXPECT_FALSE(next->invalidated());
}

// A revoke that comes back to its own lifetime: the end must not hold the
// list's lock while it calls out, or this never returns.
class ReenteringTarget final : public AuthRevocationTarget {
 public:
  // Owning the lifetime makes no reference cycle, because a lifetime does not keep its targets
  // alive.
  explicit ReenteringTarget(std::shared_ptr<AuthLifetime> lifetime) : lifetime_(std::move(lifetime)) {}
  // By the time a revoke runs, the lifetime already counts as ended: the check and a new attach
  // are both refused. The nested invalidate() must return without revoking this target again, or
  // the two would call each other without end.
  void revoke() noexcept override {
    const AuthPermit permit(lifetime_);
    check_failed = !permit.check().ok();
    attach_failed = !lifetime_->attach(std::make_shared<CountingTarget>()).ok();
    lifetime_->invalidate();
  }
  // Plain bools are enough, as the test reads them only after the revoking thread has been joined.
  bool check_failed = false;
  bool attach_failed = false;

 private:
  std::shared_ptr<AuthLifetime> lifetime_;
};

TEST(AuthLifetime, RevokeRunsWithoutTheListLock) {
  auto lifetime = std::make_shared<AuthLifetime>();
  auto target = std::make_shared<ReenteringTarget>(lifetime);
  ASSERT_TRUE(lifetime->attach(target).ok());

  test::RacingThreads threads;
  // Runs on its own thread so that a deadlock shows up as a missed time limit.
  threads.spawn([&] { lifetime->invalidate(); });
  threads.join_within(std::chrono::seconds(30));

  EXPECT_TRUE(target->check_failed);
  EXPECT_TRUE(target->attach_failed);
}

// A target whose last owner is a revoke in flight: it is destroyed outside
// every lock of the lifetime, and still revoked once.
TEST(AuthLifetime, TargetDroppedWhileTheLifetimeEnds) {
  auto lifetime = std::make_shared<AuthLifetime>();
  auto target = std::make_shared<CountingTarget>();
  // Observes the target without owning it, which lets the test see its destruction after `target`
  // has been reset.
  std::weak_ptr<CountingTarget> watch = target;
  ASSERT_TRUE(lifetime->attach(target).ok());

  test::RacingThreads threads;
  threads.spawn([&] { lifetime->invalidate(); });
  // Either thread may win. If the reset comes first, the end finds nothing to revoke; if the
  // revoke is under way, its temporary reference is the last one. The checks below hold in both
  // cases.
  threads.spawn([&] { target.reset(); });
  threads.join_within(std::chrono::seconds(30));

  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(lifetime->invalidated());
}

TEST(AuthLifetimeRace, EndWhilePermitsAreHeldAndTargetsAttach) {
  // As many holders as there are entries, so the list cannot be too full for one of them: a
  // refused attach here means that the lifetime has ended.
  constexpr std::size_t kHolders = 8;
  auto lifetime = std::make_shared<AuthLifetime>();
  const AuthPermit issued(lifetime);
  std::vector<std::shared_ptr<CountingTarget>> targets = make_targets(kHolders);
  // -1 means the thread never tried to attach because its first check already failed; 1 means
  // accepted and 0 refused. Each thread writes only its own element, so no lock is needed.
  std::vector<int> attached(kHolders, -1);
  std::vector<int> stayed_failed(kHolders, 0);

  test::RacingThreads threads;
  for (std::size_t i = 0; i < kHolders; ++i) {
    threads.spawn([&, i, permit = issued] {
      bool arrived = false;
      // Check around every step, as an account-bound operation does, and
      // register a target part-way; the end may come at any point.
      while (permit.check().ok()) {
        if (!arrived) {
          arrived = true;
          // This can be refused although the check just passed, since the end may fall between the
          // two calls.
          attached[i] = permit.attach_revocation_target(targets[i]).ok() ? 1 : 0;
          threads.arrive();
        }
      }
      // A thread that found the lifetime ended at its first check has not reported yet; with this,
      // each thread arrives exactly once.
      if (!arrived) threads.arrive();
      // A permit that has failed must go on failing: all 100 further checks are expected to be
      // refused.
      int failed = 0;
      for (int k = 0; k < 100; ++k) failed += permit.check().ok() ? 0 : 1;
      stayed_failed[i] = failed;
    });
  }
  threads.release();
  // Waits for four of the eight, so the end can fall while some threads are checking in a loop and
  // others have yet to attach.
  ASSERT_TRUE(threads.wait_arrivals(kHolders / 2));
  lifetime->invalidate();
  threads.join_within(std::chrono::seconds(30));

  for (std::size_t i = 0; i < kHolders; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stayed_failed[i], 100);
    // Attached before the end: revoked once; refused at the end: never.
    EXPECT_EQ(targets[i]->revoked.load(), attached[i] == 1 ? 1 : 0);
  }
}

// Sixteen threads end the same full lifetime. Exactly one of them may revoke any given target; the
// others must find nothing left to do for it.
TEST(AuthLifetimeRace, ManyEndsRevokeEachTargetOnce) {
  auto lifetime = std::make_shared<AuthLifetime>();
  auto targets = make_targets(kMaxRevocationTargets);
  for (const auto& target : targets) ASSERT_TRUE(lifetime->attach(target).ok());

  test::RacingThreads threads;
  for (int i = 0; i < 16; ++i) threads.spawn([&] { lifetime->invalidate(); });
  threads.join_within(std::chrono::seconds(30));

  for (const auto& target : targets) EXPECT_EQ(target->revoked.load(), 1);
}

// The shared target takes one of the eight entries however often it is attached, which leaves 7
// for the 32 distinct ones: 7 succeed and 32 - 7 = 25 are busy.
TEST(AuthLifetimeRace, ManyAttachAtOnceFillExactlyEightEntries) {
  constexpr std::size_t kAttachers = 32;
  auto lifetime = std::make_shared<AuthLifetime>();
  auto shared_target = std::make_shared<CountingTarget>();
  auto distinct = make_targets(kAttachers);
  std::atomic<int> ok{0}, busy{0}, same_ok{0};

  test::RacingThreads threads;
  for (std::size_t i = 0; i < kAttachers; ++i) {
    threads.spawn([&, i] {
      // Everyone registers the one shared object too: it must count once.
      if (lifetime->attach(shared_target).ok()) same_ok.fetch_add(1);
      // Must follow the shared attach. Every thread registers the shared target before its own, so
      // that one is in the list before any distinct target can fill it, and later attaches of it
      // succeed even at the limit.
      const auto result = lifetime->attach(distinct[i]);
      if (result.ok()) {
        ok.fetch_add(1);
      } else if (result.error().code == NativeError::Code::Busy) {
        // Any other error is counted in neither total, so it would show up as a wrong sum below.
        busy.fetch_add(1);
      }
    });
  }
  threads.join_within(std::chrono::seconds(30));

  EXPECT_EQ(same_ok.load(), static_cast<int>(kAttachers));
  EXPECT_EQ(ok.load(), static_cast<int>(kMaxRevocationTargets - 1));
  EXPECT_EQ(busy.load(), static_cast<int>(kAttachers - (kMaxRevocationTargets - 1)));

  lifetime->invalidate();
  EXPECT_EQ(shared_target->revoked.load(), 1);
  int revoked = 0;
  for (const auto& target : distinct) revoked += target->revoked.load();
  EXPECT_EQ(revoked, ok.load());
}

TEST(AuthLifetimeRace, TargetsReleasedOutOfOrderMakeRoom) {
  auto lifetime = std::make_shared<AuthLifetime>();
  auto targets = make_targets(kMaxRevocationTargets);
  for (const auto& target : targets) ASSERT_TRUE(lifetime->attach(target).ok());
  // Confirms that the list is full, so that the attaches further down can succeed only through
  // entries that were given back.
  ASSERT_FALSE(lifetime->attach(std::make_shared<CountingTarget>()).ok());

  // Each owner lets go on its own thread, in whatever order they run.
  test::RacingThreads threads;
  // Each thread resets its own element through a reference, and the vector is not resized
  // meanwhile, so the threads share no data here.
  for (auto& target : targets) threads.spawn([&target] { target.reset(); });
  threads.join_within(std::chrono::seconds(30));

  // Eight new targets fit only if all eight old entries are cleared, whichever order their owners
  // let go in.
  auto next = make_targets(kMaxRevocationTargets);
  for (const auto& target : next) EXPECT_TRUE(lifetime->attach(target).ok());
  lifetime->invalidate();
  for (const auto& target : next) EXPECT_EQ(target->revoked.load(), 1);
}

}  // namespace
}  // namespace velmar::cloud
