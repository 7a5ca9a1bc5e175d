// The ordered pool hands every result back in order even when the system
// gives it no threads, and a work item that throws reaches the consumer
// instead of ending the process.
#include "transfer/ordered_pool.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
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

}  // namespace
}  // namespace velmar::transfer
