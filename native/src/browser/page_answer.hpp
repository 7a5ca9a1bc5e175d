#pragma once
// Awaits what one request of the views (a page evaluation, a snapshot)
// answers, for at most a time limit on a WaitClock. The first of the
// answer, the limit or a failed request wins; whatever comes later is
// dropped.
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "browser/browser_host.hpp"
#include "browser/browser_views.hpp"
#include "support/start_thread.hpp"
#include "support/wait_clock.hpp"

namespace velmar::browser {

struct PageOutcome {
  enum class Kind { Answered, NoAnswer, TimedOut, Refused } kind = Kind::NoAnswer;
  std::string text;  // the answer, or why the request was refused
};

namespace page_answer_detail {
struct Race {
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
  std::function<void(PageOutcome)> resume;

  void finish(PageOutcome outcome) {
    std::function<void(PageOutcome)> taken;
    {
      std::lock_guard guard(lock);
      ended = true;
      taken.swap(resume);
    }
    changed.notify_all();
    if (taken) taken(std::move(outcome));
  }
};
}  // namespace page_answer_detail

// Starts one request of the views on the main thread; `finish` may be
// called there or later, any number of times: only the first call counts.
using MainRequest = std::function<void(BrowserHost& views, std::function<void(PageOutcome)> finish)>;

// Awaits the first outcome of `request`, or TimedOut once `limit` has run on
// `clock`.
inline boost::asio::awaitable<PageOutcome> await_main_outcome(BrowserHost& host, std::shared_ptr<WaitClock> clock,
                                                             WaitClock::duration limit, MainRequest request) {
  using Race = page_answer_detail::Race;
  auto race = std::make_shared<Race>();
  auto initiate = [&](auto handler) {
    // Taken onto this stack: the coroutine may end as soon as one side wins.
    auto shared = race;
    auto watch_clock = clock;
    auto start = std::move(request);
    auto& views = host;
    const auto deadline = watch_clock->now() + limit;
    auto executor = boost::asio::get_associated_executor(handler);
    auto held = std::make_shared<decltype(handler)>(std::move(handler));
    shared->resume = [held, executor](PageOutcome outcome) {
      boost::asio::post(executor, [held, outcome = std::move(outcome)]() mutable {
        auto h = std::move(*held);
        std::move(h)(std::move(outcome));
      });
    };
    auto watcher = start_detached("page answer watcher", [race = shared, clock = std::move(watch_clock), deadline] {
      std::unique_lock guard(race->lock);
      const bool ended = clock->wait_until(guard, race->changed, deadline, [&] { return race->ended; });
      guard.unlock();
      if (!ended) race->finish({PageOutcome::Kind::TimedOut, {}});
    });
    if (!watcher) {
      shared->finish({PageOutcome::Kind::Refused, watcher.error().text()});
      return;
    }
    views.post([race = std::move(shared), &views, start = std::move(start)] {
      start(views, [race](PageOutcome outcome) { race->finish(std::move(outcome)); });
    });
  };
  co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(PageOutcome)>(
      initiate, boost::asio::use_awaitable);
}

inline boost::asio::awaitable<PageOutcome> await_page_answer(BrowserHost& host, std::shared_ptr<WaitClock> clock,
                                                            WaitClock::duration limit, std::string script) {
  MainRequest evaluate = [text = std::move(script)](BrowserHost& views, std::function<void(PageOutcome)> finish) {
    if (!views.has_page()) return finish({PageOutcome::Kind::Refused, std::string(kBrowserNotOpen)});
    auto asked = views.evaluate_in_page(text, [finish](std::optional<std::string> answer) {
      if (answer)
        finish({PageOutcome::Kind::Answered, std::move(*answer)});
      else
        finish({PageOutcome::Kind::NoAnswer, {}});
    });
    if (!asked) finish({PageOutcome::Kind::Refused, asked.error()});
  };
  auto answered = await_main_outcome(host, std::move(clock), limit, std::move(evaluate));
  co_return co_await std::move(answered);
}

}  // namespace velmar::browser
