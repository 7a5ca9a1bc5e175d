#include "support/async_permits.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace velmar {

namespace asio = boost::asio;

// A waiter sleeps on a timer of its own strand; the release that hands it
// a permit cancels that timer on the same strand, so the wake-up can never
// fall between the waiter's check and its wait.
struct AsyncPermits::Waiter {
  explicit Waiter(const asio::any_io_executor& executor)
      : strand(asio::make_strand(executor)), timer(strand, asio::steady_timer::time_point::max()) {}
  asio::strand<asio::any_io_executor> strand;
  asio::steady_timer timer;
  bool granted = false;  // under the permits' lock
};

asio::awaitable<AsyncPermits::Permit> AsyncPermits::acquire() {
  const auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard hold(lock_);
    if (free_ > 0) {
      --free_;
      co_return Permit(shared_from_this());
    }
    waiter = std::make_shared<Waiter>(executor);
    waiting_.push_back(waiter);
  }
  for (;;) {
    co_await asio::dispatch(waiter->strand, asio::use_awaitable);
    {
      std::lock_guard hold(lock_);
      if (waiter->granted) break;
    }
    co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  co_return Permit(shared_from_this());
}

void AsyncPermits::release() {
  std::lock_guard hold(lock_);
  if (waiting_.empty()) {
    ++free_;
    return;
  }
  auto next = std::move(waiting_.front());
  waiting_.pop_front();
  next->granted = true;  // the permit goes straight to the next in line
  asio::post(next->strand, [next] { next->timer.cancel(); });
}

}  // namespace velmar
