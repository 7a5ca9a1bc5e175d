// The ordered pool hands every result back in order even when the system
// gives it no threads, and a work item that throws reaches the consumer
// instead of ending the process.
#include "transfer/ordered_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/refused_threads.hpp"

namespace velmar::transfer {
namespace {

TEST(OrderedPool, ResultsComeInOrderWithHowEverManyThreadsStart) {
  struct Case {
    const char* name;
    bool refuse;
  };
  for (const auto& c : {Case{"threads", false}, Case{"no threads to be had", true}}) {
    SCOPED_TRACE(c.name);
    std::optional<testing::RefusedThreads> refused;
    if (c.refuse) refused.emplace(std::vector<std::string>{"ordered pool"});
    OrderedPool<int> pool(20, 4, 3, [](std::size_t i) { return static_cast<int>(i * i); });
    std::vector<int> got;
    for (int i = 0; i < 20; ++i) got.push_back(pool.next());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(got[i], i * i);
  }
}

TEST(OrderedPool, AnItemThatThrowsReachesTheConsumer) {
  OrderedPool<int> pool(5, 2, 5, [](std::size_t i) -> int {
    if (i == 2) throw std::runtime_error("unreadable entry");
    return static_cast<int>(i);
  });
  EXPECT_EQ(pool.next(), 0);
  EXPECT_EQ(pool.next(), 1);
  EXPECT_THROW(pool.next(), std::runtime_error);
}

// Memory stays bounded: no item starts while `window` others wait to be
// taken, however fast the threads are beside the consumer.
TEST(OrderedPool, NoItemStartsMoreThanTheWindowAheadOfTheConsumer) {
  constexpr std::size_t kWindow = 3, kItems = 2000;
  std::atomic<std::size_t> asked{0};  // next() calls begun: the pool has consumed no more
  std::atomic<std::size_t> started{0}, ahead{0};
  OrderedPool<std::size_t> pool(kItems, 4, kWindow, [&](std::size_t i) {
    started.fetch_add(1);
    if (i >= asked.load() + kWindow) ahead.fetch_add(1);
    return i;
  });
  // The threads fill the window before anything is taken.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (started.load() < kWindow) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the window never filled";
    std::this_thread::yield();
  }
  for (std::size_t i = 0; i < kItems; ++i) {
    asked.fetch_add(1);
    ASSERT_EQ(pool.next(), i);
  }
  EXPECT_EQ(ahead.load(), 0u);
}

// Dropped with items left, while its threads wait for room in the window,
// the pool lets them go instead of leaving them waiting for ever.
TEST(OrderedPool, DroppingItWithItemsLeftStopsItsWaitingThreads) {
  for (std::size_t taken : {0u, 1u, 5u}) {
    SCOPED_TRACE(taken);
    std::atomic<std::size_t> started{0};
    {
      OrderedPool<int> pool(100, 4, 2, [&](std::size_t i) {
        started.fetch_add(1);
        return static_cast<int>(i);
      });
      for (std::size_t i = 0; i < taken; ++i) ASSERT_EQ(pool.next(), static_cast<int>(i));
    }
    EXPECT_LE(started.load(), taken + 2);
  }
}

}  // namespace
}  // namespace velmar::transfer
