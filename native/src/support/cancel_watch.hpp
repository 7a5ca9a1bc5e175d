#pragma once
// Awaiting a call while watching a cancel flag: the flag is read before the
// call starts and then every slice, and once it is set the call is dropped,
// which abandons what it had on the wire. Nothing waits longer than a slice
// to notice a cancel.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace velmar {

inline constexpr std::chrono::milliseconds kCancelSlice{100};

namespace cancel_watch_detail {

inline boost::asio::awaitable<void> until_flagged(std::shared_ptr<std::atomic<bool>> flag) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (!flag->load()) {
    timer.expires_after(kCancelSlice);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

template <class R>
boost::asio::awaitable<std::optional<R>> optional_of(boost::asio::awaitable<R> work) {
  co_return co_await std::move(work);
}

}  // namespace cancel_watch_detail

// The call's answer, or null when the flag was set first (the call is then
// never started, or dropped).
template <class R>
boost::asio::awaitable<std::optional<R>> unless_cancelled(boost::asio::awaitable<R> work,
                                                         std::shared_ptr<std::atomic<bool>> flag) {
  using namespace boost::asio::experimental::awaitable_operators;
  if (flag->load()) co_return std::nullopt;
  // Named first: a temporary built inside the co_await would be destroyed twice.
  auto call = cancel_watch_detail::optional_of(std::move(work));
  auto watch = cancel_watch_detail::until_flagged(flag);
  auto first = co_await (std::move(call) || std::move(watch));
  if (first.index() == 1) co_return std::nullopt;
  co_return std::move(std::get<0>(first));
}

}  // namespace velmar
