#pragma once
// Waits bounded by the signed-in lifetime: an account-bound operation is
// refused unstarted once the lifetime has ended, and abandoned while it runs
// as soon as a watcher sees the end. The watcher looks at the lifetime's flag
// every few milliseconds (the end does not wake it), so a running wait stops
// within about that interval. An abandoned operation is told to stop; work it
// already handed to a blocking thread runs to its end and is discarded.
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "cloud/auth_lifetime.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud/watch_channel.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud::auth_provider {

inline constexpr std::chrono::milliseconds kLifetimeWatchInterval{5};

namespace detail {

// Ends when the lifetime is found ended; never woken by the end itself.
inline boost::asio::awaitable<void> watch_lifetime(std::shared_ptr<AuthLifetime> lifetime,
                                                   std::chrono::milliseconds interval) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (!lifetime->invalidated()) {
    timer.expires_after(interval);
    auto [ec] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) co_return;
  }
}

// Where the abandoned or finished operation leaves its outcome.
template <class T>
struct Outcome {
  std::mutex lock;
  std::optional<Result<T, NativeError>> value;
  std::shared_ptr<WatchChannel<bool>> done = WatchChannel<bool>::make();
};

// Runs the operation and leaves what it made in `outcome`.
template <class T>
boost::asio::awaitable<void> run_to_outcome(std::shared_ptr<Outcome<T>> outcome,
                                            boost::asio::awaitable<Result<T, NativeError>> operation) {
  std::optional<Result<T, NativeError>> got;
  try {
    got.emplace(co_await std::move(operation));
  } catch (const std::exception& e) {
    got.emplace(fail(join_error("Account operation", e.what())));
  } catch (...) {
    got.emplace(fail(join_error("Account operation", "task failed")));
  }
  {
    std::lock_guard guard(outcome->lock);
    outcome->value = std::move(got);
  }
  outcome->done->publish(true);
}

template <class T>
boost::asio::awaitable<void> wait_done(std::shared_ptr<Outcome<T>> outcome) {
  for (;;) {
    auto seen = outcome->done->read();
    if (seen.value || seen.closed) co_return;
    if (co_await outcome->done->changed(seen.version)) co_return;
  }
}

}  // namespace detail

// The operation's own outcome, or the shared "sign in again" error when the
// lifetime ended before it started, while it ran, or by the time it finished.
template <class T>
boost::asio::awaitable<Result<T, NativeError>> cancellable(
    std::shared_ptr<AuthLifetime> lifetime, boost::asio::awaitable<Result<T, NativeError>> operation,
    std::chrono::milliseconds interval = kLifetimeWatchInterval) {
  namespace asio = boost::asio;
  using namespace asio::experimental::awaitable_operators;
  if (lifetime->invalidated()) co_return fail(auth_verifier::denied());

  auto outcome = std::make_shared<detail::Outcome<T>>();
  // The operation runs on a strand of its own so that the stop request is
  // never delivered while one of its steps runs on another thread.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto stop = std::make_shared<asio::cancellation_signal>();
  // The completion holds the signal, whose slot the operation's steps use,
  // until the operation has ended.
  asio::co_spawn(strand, detail::run_to_outcome<T>(outcome, std::move(operation)),
                 asio::bind_cancellation_slot(stop->slot(), [stop](std::exception_ptr) {}));

  auto raced = co_await (detail::wait_done(outcome) || detail::watch_lifetime(lifetime, interval));
  std::optional<Result<T, NativeError>> got;
  {
    std::lock_guard guard(outcome->lock);
    if (raced.index() == 0) got = std::move(outcome->value);
  }
  if (!got) {
    asio::post(strand, [stop] { stop->emit(asio::cancellation_type::all); });
    co_return fail(auth_verifier::denied());
  }
  // Finished in the same instant the lifetime ended: what it made is dropped.
  if (lifetime->invalidated()) co_return fail(auth_verifier::denied());
  co_return std::move(*got);
}

}  // namespace velmar::cloud::auth_provider
