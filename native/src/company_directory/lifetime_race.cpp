/*
 * Polls a lifetime on a timer of the awaiting coroutine's executor, returning at once when it has
 * already ended.
 */
#include "company_directory/lifetime_race.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

namespace velmar::company_directory {

boost::asio::awaitable<void> lifetime_ended(std::shared_ptr<cloud::AuthLifetime> lifetime) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (!lifetime->invalidated()) {
    timer.expires_after(std::chrono::milliseconds(5));
    // A cancelled wait throws here, which ends the loop when the raced work finishes first.
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

}  // namespace velmar::company_directory
