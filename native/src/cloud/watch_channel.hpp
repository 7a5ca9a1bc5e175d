#pragma once
// A value that changes over time and the tasks that wait for it to change:
// every waiter wakes on one publish, none holds a lock while it waits, and a
// wait can be cancelled (a race that lost drops it). Waiters resume on their
// own executors.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velmar::cloud {

template <class T>
class WatchChannel : public std::enable_shared_from_this<WatchChannel<T>> {
 public:
  struct Seen {
    std::uint64_t version = 0;
    std::shared_ptr<const T> value;  // null until the first publish
    bool closed = false;
  };

  static std::shared_ptr<WatchChannel> make() { return std::shared_ptr<WatchChannel>(new WatchChannel()); }

  Seen read() const {
    std::lock_guard guard(lock_);
    return {version_, value_, closed_};
  }

  // Stores one shared copy, moves the version on and wakes every waiter.
  void publish(T value) {
    auto shared = std::make_shared<const T>(std::move(value));
    std::vector<Waiter> woken;
    {
      std::lock_guard guard(lock_);
      if (closed_) return;
      value_ = std::move(shared);
      ++version_;
      woken.swap(waiters_);
    }
    for (auto& w : woken) w.wake({});
  }

  // No publisher is left: waiters wake and find no new value.
  void close() {
    std::vector<Waiter> woken;
    {
      std::lock_guard guard(lock_);
      if (closed_) return;
      closed_ = true;
      woken.swap(waiters_);
    }
    for (auto& w : woken) w.wake({});
  }

  // Until the version differs from `seen` or the channel is closed. An error
  // only when the wait was cancelled.
  boost::asio::awaitable<boost::system::error_code> changed(std::uint64_t seen) {
    auto [ec] = co_await async_changed(seen, boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return ec;
  }

  template <class Token>
  auto async_changed(std::uint64_t seen, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [self = this->shared_from_this()](auto handler, std::uint64_t seen) { self->park(std::move(handler), seen); },
        token, seen);
  }

 private:
  struct Waiter {
    std::uint64_t id = 0;
    std::function<void(boost::system::error_code)> wake;
  };

  WatchChannel() = default;

  template <class Handler>
  void park(Handler handler, std::uint64_t seen) {
    namespace asio = boost::asio;
    auto slot = asio::get_associated_cancellation_slot(handler);
    // Tracked work keeps the waiter's executor running while it waits.
    asio::any_io_executor work =
        asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    auto held = std::make_shared<std::optional<Handler>>(std::move(handler));
    auto once = std::make_shared<std::atomic<bool>>(false);
    std::function<void(boost::system::error_code)> wake = [held, work, once](boost::system::error_code ec) {
      if (once->exchange(true)) return;
      asio::post(work, [held, ec]() mutable {
        Handler h = std::move(**held);
        held->reset();
        asio::get_associated_cancellation_slot(h).clear();
        std::move(h)(ec);
      });
    };
    std::uint64_t id = 0;
    {
      std::lock_guard guard(lock_);
      if (version_ == seen && !closed_) {
        id = ++next_id_;
        waiters_.push_back({id, wake});
      }
    }
    if (id == 0) {
      wake({});
      return;
    }
    if (slot.is_connected()) {
      slot.assign([weak = this->weak_from_this(), id, wake](asio::cancellation_type) {
        if (auto self = weak.lock()) self->forget(id);
        wake(asio::error::operation_aborted);
      });
    }
  }

  void forget(std::uint64_t id) {
    std::lock_guard guard(lock_);
    std::erase_if(waiters_, [id](const Waiter& w) { return w.id == id; });
  }

  mutable std::mutex lock_;
  std::uint64_t version_ = 0;
  std::uint64_t next_id_ = 0;
  std::shared_ptr<const T> value_;
  bool closed_ = false;
  std::vector<Waiter> waiters_;
};

}  // namespace velmar::cloud
