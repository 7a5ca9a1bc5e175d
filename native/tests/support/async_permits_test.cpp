// The permit gate on one io_context run by hand: which jobs hold a permit
// is read between steps, so "still waiting" is proved without a clock.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "support/async_permits.hpp"

namespace velmar::test {
namespace {

using velmar::AsyncPermits;

TEST(AsyncPermits, TwoRunAndTheThirdStartsWhenOneEnds) {
  boost::asio::io_context io;
  auto permits = std::make_shared<AsyncPermits>(2);
  std::vector<std::optional<AsyncPermits::Permit>> held(4);
  std::vector<int> order;
  for (int i = 0; i < 4; ++i) {
    auto job = [&, i]() -> boost::asio::awaitable<void> {
      auto waiting = permits->acquire();
      held[static_cast<std::size_t>(i)].emplace(co_await std::move(waiting));
      order.push_back(i);
    };
    boost::asio::co_spawn(io, job, boost::asio::detached);
  }
  io.poll();
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  held[0].reset();  // the first ends
  io.restart();
  io.poll();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));  // the next in line, and only it
  held[2].reset();
  held[1].reset();
  io.restart();
  io.poll();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  held[3].reset();
  // All free again: two start at once.
  int again = 0;
  for (int i = 0; i < 2; ++i) {
    auto job = [&]() -> boost::asio::awaitable<void> {
      auto waiting = permits->acquire();
      auto permit = co_await std::move(waiting);
      ++again;
    };
    boost::asio::co_spawn(io, job, boost::asio::detached);
  }
  io.restart();
  io.poll();
  EXPECT_EQ(again, 2);
}

}  // namespace
}  // namespace velmar::test
