// Readers share a budget of bytes held at once: a share waits for room and
// for the shares asked before it, and every share given back wakes it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/byte_budget.hpp"

namespace velmar::test {

namespace {

using namespace std::chrono_literals;

// Waits, within a bound, until `count` takers wait on `budget`.
bool until_waiting(const ByteBudget& budget, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (budget.waiting() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return budget.waiting() >= count;
}

std::future<ByteBudget::Share> take_later(ByteBudget& budget, std::size_t bytes) {
  return std::async(std::launch::async, [&budget, bytes] { return budget.take(bytes); });
}

bool done(std::future<ByteBudget::Share>& taking) { return taking.wait_for(0s) == std::future_status::ready; }

}  // namespace

TEST(ByteBudget, SharesAreHeldUntilDroppedAndAShareLargerThanTheBudgetTakesAllOfIt) {
  ByteBudget budget(100);
  {
    ByteBudget::Share a = budget.take(60);
    ByteBudget::Share b = budget.take(40);
    EXPECT_EQ(budget.held(), 100u);
    ByteBudget::Share moved = std::move(a);
    EXPECT_EQ(a.bytes(), 0u);
    a.give_back();  // a moved-from share gives nothing back
    EXPECT_EQ(budget.held(), 100u);
    moved.give_back();
    moved.give_back();
    EXPECT_EQ(budget.held(), 40u);
    b = budget.take(0);  // the old share goes back as the new one comes
    EXPECT_EQ(budget.held(), 0u);
  }
  ByteBudget::Share all = budget.take(std::uint64_t{1} << 40);
  EXPECT_EQ(all.bytes(), 100u);
  EXPECT_EQ(budget.held(), 100u);
  all = {};
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(budget.peak(), 100u);
  // What a holder finds past its share is held at once, past the budget if
  // need be, and given back with it.
  ByteBudget::Share grown = budget.take(90);
  grown.grow(30);
  EXPECT_EQ(grown.bytes(), 120u);
  EXPECT_EQ(budget.held(), 120u);
  EXPECT_EQ(budget.peak(), 120u);
  ByteBudget::Share none;
  none.grow(10);  // a share of no budget holds nothing
  EXPECT_EQ(none.bytes(), 0u);
  grown = {};
  EXPECT_EQ(budget.held(), 0u);
}

TEST(ByteBudget, ATakerWaitsForRoomAndIsWokenByTheShareGivenBack) {
  ByteBudget budget(100);
  ByteBudget::Share held = budget.take(40);
  held.grow(30);  // room found past a share counts as much as room taken
  auto taking = take_later(budget, 50);
  ASSERT_TRUE(until_waiting(budget, 1)) << "the taker did not come to wait within 30 s";
  EXPECT_FALSE(done(taking)) << "a share was taken past the budget";
  EXPECT_EQ(budget.held(), 70u);
  held.give_back();
  ASSERT_EQ(taking.wait_for(60s), std::future_status::ready) << "the taker was not woken within 60 s";
  EXPECT_EQ(taking.get().bytes(), 50u);
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(budget.peak(), 70u);
}

// A small share asked after a large one that waits does not pass it, or a
// note larger than the budget could wait for as long as small ones come.
TEST(ByteBudget, SharesAreServedInTheOrderAsked) {
  ByteBudget budget(100);
  ByteBudget::Share held = budget.take(10);
  auto large = take_later(budget, 1000);
  ASSERT_TRUE(until_waiting(budget, 1)) << "the large taker did not come to wait within 30 s";
  auto small = take_later(budget, 5);
  ASSERT_TRUE(until_waiting(budget, 2)) << "the small taker did not come to wait within 30 s";
  EXPECT_FALSE(done(small)) << "the small share passed the large one asked before it";
  held.give_back();
  ASSERT_EQ(large.wait_for(60s), std::future_status::ready) << "the large taker was not woken within 60 s";
  ByteBudget::Share all = large.get();
  EXPECT_EQ(all.bytes(), 100u);
  ASSERT_TRUE(until_waiting(budget, 1));
  EXPECT_FALSE(done(small)) << "a share was taken while the whole budget was held";
  all.give_back();
  ASSERT_EQ(small.wait_for(60s), std::future_status::ready) << "the small taker was not woken within 60 s";
  EXPECT_EQ(small.get().bytes(), 5u);
  EXPECT_EQ(budget.peak(), 100u);
}

}  // namespace velmar::test
