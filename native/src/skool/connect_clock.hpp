#pragma once
// The time the sign-in watcher polls on: the steady clock in the product,
// a clock the test moves in the tests.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace velmar::skool {

class ConnectClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~ConnectClock() = default;
  virtual time_point now() const = 0;
  // Resumes the awaiting coroutine once `wait` has passed on this clock.
  virtual boost::asio::awaitable<void> sleep(std::chrono::milliseconds wait) = 0;
};

std::shared_ptr<ConnectClock> steady_connect_clock();

}  // namespace velmar::skool
