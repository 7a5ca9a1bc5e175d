// One process's own takers of a scope's lock file: they take turns in the
// order they came, without waiting on the clock, whatever name of the
// directory they use; another process holding the flock still makes every
// one of them Busy at the end of one shared bound.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <ostream>

#include "support/held_clock_threads.hpp"
#include "support/outside_flock.hpp"
#include "trust/lock_file.hpp"
#include "trust/trust_fixture.hpp"

namespace velmar::trust::fixture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kName = "chat-trust-v1-test.lock";

enum class Outcome { Taken, Busy, Closed };

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  return out << (outcome == Outcome::Taken ? "taken" : outcome == Outcome::Busy ? "busy" : "closed");
}

Outcome outcome_of(const Result<ScopeLock, LockFailure>& taken) {
  if (taken) return Outcome::Taken;
  return taken.error() == LockFailure::Busy ? Outcome::Busy : Outcome::Closed;
}

// Takes the lock and lets it go at once.
Outcome take(const fs::path& dir, const LockWait& wait) { return outcome_of(lock_scope_file(dir, kName, wait)); }

TEST(LockQueue, AReleaseGoesToTheLongestWaiterNotToANewcomer) {
  const struct {
    const char* name;
    const char* spelling;  // how the waiter names the directory
  } cases[] = {{"the same name", ""}, {"another name of the same directory", "."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LockDir dir;
    const auto clock = std::make_shared<ManualClock>();
    const LockWait wait{clock};
    auto first = lock_scope_file(dir.path, kName, wait);
    ASSERT_TRUE(first.ok());

    std::promise<void> holding, let_go;
    velmar::test::HeldClockThreads<Outcome> threads(clock);
    threads.start([&] { return take(dir.path / c.spelling, wait); });
    ASSERT_TRUE(clock->wait_parked(1)) << "the waiter never waited";
    first->reset();
    // A newcomer arriving after the release must not overtake the waiter.
    threads.start([&, done = let_go.get_future().share()] {
      auto held = lock_scope_file(dir.path, kName, wait);
      holding.set_value();
      done.wait_for(30s);
      return outcome_of(held);
    });
    ASSERT_EQ(holding.get_future().wait_for(30s), std::future_status::ready) << "the newcomer never got an answer";
    // While the newcomer holds the lock the clock passes the bound: a
    // waiter still waiting now would be refused.
    clock->advance(wait.bound + 5ms);
    const auto waiter = threads.answer(0, 30s);
    let_go.set_value();
    const auto newcomer = threads.answer(1, 30s);
    ASSERT_TRUE(waiter.has_value() && newcomer.has_value()) << "a taker never ended";
    EXPECT_EQ(*waiter, Outcome::Taken) << "the waiter was refused while only this process held the lock";
    EXPECT_EQ(*newcomer, Outcome::Taken);
  }
}

TEST(LockQueue, ManyThreadsTakeTurnsWithoutTheClockMoving) {
  LockDir dir;
  const auto clock = std::make_shared<ManualClock>();
  const LockWait wait{clock};
  constexpr int kThreads = 8, kTakes = 25;
  std::atomic<int> inside = 0;
  std::atomic<bool> together = false;
  velmar::test::HeldClockThreads<int> threads(clock);
  for (int t = 0; t < kThreads; ++t)
    threads.start([&] {
      int refused = 0;
      for (int i = 0; i < kTakes; ++i) {
        auto held = lock_scope_file(dir.path, kName, wait);
        if (!held) {
          ++refused;
          continue;
        }
        if (inside.fetch_add(1) != 0) together = true;
        inside.fetch_sub(1);
      }
      return refused;
    });
  for (const auto& refused : threads.answers(30s)) {
    ASSERT_TRUE(refused.has_value()) << "a thread waited on the clock for another thread of its own process";
    EXPECT_EQ(*refused, 0);
  }
  EXPECT_FALSE(together) << "two threads held the lock at once";
}

TEST(LockQueue, AnotherProcessStillMakesEveryTakerBusyWithinOneBound) {
  LockDir dir;
  ASSERT_EQ(take(dir.path, {}),
            Outcome::Taken);  // creates the file as the product does
  velmar::test::OutsideHolder holder(dir.path / kName);
  ASSERT_TRUE(holder.wait_held()) << "flock never took the lock";

  const auto clock = std::make_shared<ManualClock>();
  const LockWait wait{clock};
  velmar::test::HeldClockThreads<Outcome> threads(clock);
  threads.start([&] { return take(dir.path, wait); });
  ASSERT_TRUE(clock->wait_parked(1));  // polling the flock
  threads.start([&] { return take(dir.path, wait); });
  ASSERT_TRUE(clock->wait_parked(2));  // in line behind it
  clock->advance(wait.bound - 1ms);
  ASSERT_TRUE(clock->wait_parked(3));
  EXPECT_EQ(threads.ended(), 0u) << "gave up before the bound";
  // The second taker's wait in line counts against the same bound.
  clock->advance(1ms);
  for (const auto& answer : threads.answers(30s)) {
    ASSERT_TRUE(answer.has_value()) << "still waiting after the bound";
    EXPECT_EQ(*answer, Outcome::Busy);
  }

  // Those who gave up left the line: the next taker goes straight in.
  ASSERT_TRUE(holder.release());
  velmar::test::HeldClockThreads<Outcome> after(clock);
  after.start([&] { return take(dir.path, wait); });
  const auto answer = after.answers(30s);
  ASSERT_TRUE(answer[0].has_value()) << "a taker waited for places given up";
  EXPECT_EQ(*answer[0], Outcome::Taken);
}

}  // namespace
}  // namespace velmar::trust::fixture
