#pragma once
// Awaits work that runs as a task of its own while the caller keeps looking
// at its standing: a check runs first and then every 25 ms, before the work's
// answer is taken, and the first failing check ends the wait; a time limit on
// a WaitClock ends it too. The work is told to stop and its later answer is
// dropped, so it owns everything it uses.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "cloud/watch_channel.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/wait_clock.hpp"

namespace velmar::company_host {

inline constexpr std::chrono::milliseconds kStandingInterval{25};

template <class T>
struct Watched {
  std::optional<Result<T, NativeError>> value;  // the work's answer or the check's error
  bool timed_out = false;
  bool crashed = false;  // the work threw
};

using StandingCheck = std::function<Result<Ok, NativeError>()>;

namespace watched_detail {

template <class T>
struct Slot {
  std::mutex lock;
  std::optional<Result<T, NativeError>> value;
  bool crashed = false;
  std::shared_ptr<cloud::WatchChannel<bool>> done = cloud::WatchChannel<bool>::make();
};

template <class T>
boost::asio::awaitable<void> run_into(std::shared_ptr<Slot<T>> slot, boost::asio::awaitable<Result<T, NativeError>> work) {
  std::optional<Result<T, NativeError>> got;
  bool crashed = false;
  try {
    // The work, and what it holds (a gate permit, say), is gone before its
    // answer is seen: a request made on the answer finds the permit free.
    auto owned = std::move(work);
    got.emplace(co_await std::move(owned));
  } catch (...) {
    crashed = true;
  }
  {
    std::lock_guard guard(slot->lock);
    slot->value = std::move(got);
    slot->crashed = crashed;
  }
  slot->done->publish(true);
}

}  // namespace watched_detail

template <class T>
boost::asio::awaitable<Watched<T>> watch_work(boost::asio::awaitable<Result<T, NativeError>> work, StandingCheck check,
                                              std::shared_ptr<WaitClock> clock,
                                              std::optional<WaitClock::time_point> deadline) {
  namespace asio = boost::asio;
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  auto slot = std::make_shared<watched_detail::Slot<T>>();
  // On a strand of its own, so the stop request never lands while one of
  // its steps runs on another thread.
  auto strand = asio::make_strand(executor);
  auto stop = std::make_shared<asio::cancellation_signal>();
  asio::co_spawn(strand, watched_detail::run_into<T>(slot, std::move(work)),
                 asio::bind_cancellation_slot(stop->slot(), [stop](std::exception_ptr) {}));
  auto give_up = [&] { asio::post(strand, [stop] { stop->emit(asio::cancellation_type::all); }); };

  Watched<T> out;
  asio::steady_timer interval(executor);
  for (;;) {
    if (check) {
      if (auto standing = check(); !standing.ok()) {
        give_up();
        out.value.emplace(fail(standing.error()));
        co_return out;
      }
    }
    const auto seen = slot->done->read();
    if (seen.value) {
      std::lock_guard guard(slot->lock);
      out.crashed = slot->crashed;
      out.value = std::move(slot->value);
      co_return out;
    }
    if (deadline && clock->now() >= *deadline) {
      give_up();
      out.timed_out = true;
      co_return out;
    }
    interval.expires_after(kStandingInterval);
    co_await (slot->done->changed(seen.version) || interval.async_wait(asio::as_tuple(asio::use_awaitable)));
  }
}

}  // namespace velmar::company_host
