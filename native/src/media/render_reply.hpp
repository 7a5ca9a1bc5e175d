#pragma once
// The one-shot channel between a command and the renderer's callback. The
// command awaits it (optionally for at most a time limit on a WaitClock);
// the sending end travels as the callback's context, is taken back by the
// callback and sends once. A sending end dropped unsent reports `Dropped`;
// whatever arrives after the first outcome is discarded.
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

#include "support/start_thread.hpp"
#include "support/wait_clock.hpp"

namespace velmar::media {

template <class T>
struct ReplyOutcome {
  enum class Kind { Sent, Dropped, TimedOut, Refused } kind = Kind::Dropped;
  std::optional<T> value;
};

namespace reply_detail {
template <class T>
struct Race {
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
  std::function<void(ReplyOutcome<T>)> resume;

  void finish(ReplyOutcome<T> outcome) {
    std::function<void(ReplyOutcome<T>)> taken;
    {
      std::lock_guard guard(lock);
      ended = true;
      taken.swap(resume);
    }
    changed.notify_all();
    if (taken) taken(std::move(outcome));
  }
};
}  // namespace reply_detail

template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<reply_detail::Race<T>> race) : race_(std::move(race)) {}
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() {
    if (race_) race_->finish({ReplyOutcome<T>::Kind::Dropped, std::nullopt});
  }
  void send(T value) {
    auto race = std::move(race_);
    if (race) race->finish({ReplyOutcome<T>::Kind::Sent, std::move(value)});
  }

 private:
  std::shared_ptr<reply_detail::Race<T>> race_;
};

// Calls `start(sender)` and awaits the first outcome. `limit` none: no time
// limit. `start` owns the sender from then on and passes it on as a
// context (`release()`), or drops it.
template <class T, class Start>
boost::asio::awaitable<ReplyOutcome<T>> await_reply(std::shared_ptr<WaitClock> clock,
                                                    std::optional<WaitClock::duration> limit, Start start) {
  using Race = reply_detail::Race<T>;
  auto race = std::make_shared<Race>();
  auto initiate = [&](auto handler) {
    // Taken onto this stack: the coroutine may end as soon as one side wins.
    auto shared = race;
    auto watch_clock = clock;
    auto begin = std::move(start);
    const auto wait = limit;
    auto executor = boost::asio::get_associated_executor(handler);
    auto held = std::make_shared<decltype(handler)>(std::move(handler));
    shared->resume = [held, executor](ReplyOutcome<T> outcome) {
      boost::asio::post(executor, [held, outcome = std::move(outcome)]() mutable {
        auto h = std::move(*held);
        std::move(h)(std::move(outcome));
      });
    };
    if (wait) {
      const auto deadline = watch_clock->now() + *wait;
      auto watcher = start_detached("render reply watcher", [race = shared, clock = watch_clock, deadline] {
        std::unique_lock guard(race->lock);
        const bool ended = clock->wait_until(guard, race->changed, deadline, [&] { return race->ended; });
        guard.unlock();
        if (!ended) race->finish({ReplyOutcome<T>::Kind::TimedOut, std::nullopt});
      });
      // A wait nobody could end is not begun.
      if (!watcher) return shared->finish({ReplyOutcome<T>::Kind::Refused, std::nullopt});
    }
    begin(std::make_unique<ReplySender<T>>(shared));
  };
  co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(ReplyOutcome<T>)>(
      initiate, boost::asio::use_awaitable);
}

}  // namespace velmar::media
