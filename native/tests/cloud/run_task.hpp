#pragma once
// Runs one coroutine to its end on a private io_context; a task still
// running after `limit` fails the test instead of hanging it.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace velmar::test {

template <class T, class Make>
std::optional<T> run_task(Make make, std::chrono::seconds limit = std::chrono::seconds(60)) {
  boost::asio::io_context io;
  auto task = [&]() -> boost::asio::awaitable<std::optional<T>> { co_return co_await make(); };
  auto done = boost::asio::co_spawn(io, task, boost::asio::use_future);
  io.run_for(limit);
  if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    ADD_FAILURE() << "the task did not end within " << limit.count() << " s";
    return std::nullopt;
  }
  return done.get();
}

}  // namespace velmar::test
