#pragma once
// Blocking work on the blocking pool, awaited for at most a time limit on a
// WaitClock. The work is never interrupted: when the limit passes first its
// later value is dropped, and whatever it owns (a limiter slot, say) is
// released when it ends. Waiting holds no pool thread: a small watcher
// thread parks on the clock and leaves as soon as the work has finished.
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "support/start_thread.hpp"
#include "support/wait_clock.hpp"

namespace velmar {

template <class R>
struct DeadlineOutcome {
  std::optional<R> value;      // the work's value
  std::exception_ptr failure;  // the work threw
  bool timed_out = false;
};

namespace deadline_detail {

template <class R>
struct Race {
  std::mutex lock;
  std::condition_variable changed;
  bool work_done = false;
  // Resumes the awaiting coroutine; taken by whichever side ends first.
  std::function<void(DeadlineOutcome<R>)> resume;

  void finish(DeadlineOutcome<R> outcome) {
    std::function<void(DeadlineOutcome<R>)> taken;
    {
      std::lock_guard guard(lock);
      taken.swap(resume);
    }
    if (taken) taken(std::move(outcome));
  }
};

}  // namespace deadline_detail

template <class Fn>
auto run_with_deadline(boost::asio::thread_pool& pool, std::shared_ptr<WaitClock> clock, WaitClock::duration limit,
                       Fn work) -> boost::asio::awaitable<DeadlineOutcome<decltype(work())>> {
  using R = decltype(work());
  using Outcome = DeadlineOutcome<R>;
  auto race = std::make_shared<deadline_detail::Race<R>>();
  auto initiate = [&](auto handler) {
    // Everything is taken onto this stack first: as soon as the watcher or
    // the work can finish, the coroutine may resume on another thread and
    // end, and its frame (which the captures above refer to) goes with it.
    auto shared = race;
    auto watch_clock = clock;
    auto job = std::move(work);
    auto& work_pool = pool;
    const auto deadline = watch_clock->now() + limit;
    auto executor = boost::asio::get_associated_executor(handler);
    auto held = std::make_shared<decltype(handler)>(std::move(handler));
    // Resumed on the coroutine's own executor, never on the finishing thread.
    // The handler is moved out there, so the copies of `held` that other
    // threads drop later hold nothing that could end the coroutine.
    shared->resume = [held, executor](Outcome outcome) {
      boost::asio::post(executor, [held, outcome = std::move(outcome)]() mutable {
        auto handler = std::move(*held);
        std::move(handler)(std::move(outcome));
      });
    };
    auto watcher = start_detached("deadline watcher", [race = shared, clock = std::move(watch_clock), deadline] {
      std::unique_lock guard(race->lock);
      const bool done = clock->wait_until(guard, race->changed, deadline, [&] { return race->work_done; });
      guard.unlock();
      if (!done) {
        Outcome late;
        late.timed_out = true;
        race->finish(std::move(late));
      }
    });
    // Work nobody could stop waiting for is not started: the awaiter gets
    // the refused start as the work's failure.
    if (!watcher) {
      Outcome refused;
      refused.failure = std::make_exception_ptr(std::runtime_error(watcher.error().text()));
      shared->finish(std::move(refused));
      return;
    }
    boost::asio::post(work_pool, [race = std::move(shared), work = std::optional<Fn>(std::move(job))]() mutable {
      Outcome outcome;
      try {
        outcome.value.emplace((*work)());
      } catch (...) {
        outcome.failure = std::current_exception();
      }
      // Released before the outcome is seen: a request made on the answer
      // must find the work's slot free.
      work.reset();
      {
        std::lock_guard guard(race->lock);
        race->work_done = true;
      }
      race->changed.notify_all();
      race->finish(std::move(outcome));
    });
  };
  co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(Outcome)>(
      initiate, boost::asio::use_awaitable);
}

}  // namespace velmar
