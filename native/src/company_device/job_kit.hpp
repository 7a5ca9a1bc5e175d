#pragma once
// What the company device jobs share: gates that are only ever tried, a
// channel that carries one published outcome, the flag a dropped handle
// sets, and the short real-time pauses between re-checks. Deadlines are
// judged on the caller's monotonic clock, so a test moves time by hand.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace velmar::company_device {

// A counting semaphore that never queues: a permit is taken at once or not
// at all, and goes back when its last holder lets go.
class TryGate {
 public:
  class Permit {
   public:
    explicit Permit(std::shared_ptr<TryGate> gate) : gate_(std::move(gate)) {}
    ~Permit() { gate_->give_back(); }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;

   private:
    std::shared_ptr<TryGate> gate_;
  };

  static std::shared_ptr<TryGate> make(std::size_t permits) {
    return std::shared_ptr<TryGate>(new TryGate(permits));
  }
  // Nothing when every permit is out.
  static std::shared_ptr<Permit> try_take(const std::shared_ptr<TryGate>& gate) {
    std::lock_guard guard(gate->lock_);
    if (gate->free_ == 0) return nullptr;
    --gate->free_;
    return std::make_shared<Permit>(gate);
  }
  std::size_t free() const {
    std::lock_guard guard(lock_);
    return free_;
  }

 private:
  explicit TryGate(std::size_t permits) : free_(permits) {}
  void give_back() {
    std::lock_guard guard(lock_);
    ++free_;
  }

  mutable std::mutex lock_;
  std::size_t free_;
};

using GatePermit = std::shared_ptr<TryGate::Permit>;
using Flag = std::shared_ptr<std::atomic<bool>>;

inline Flag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

// One outcome, published once; closed when the publisher goes, with or
// without a value.
template <class T>
class OutcomeChannel {
 public:
  struct Seen {
    std::shared_ptr<const T> value;
    bool closed = false;
  };

  void publish(std::shared_ptr<const T> value) {
    std::lock_guard guard(lock_);
    if (!value_) value_ = std::move(value);
  }
  void close() {
    std::lock_guard guard(lock_);
    closed_ = true;
  }
  Seen look() const {
    std::lock_guard guard(lock_);
    return {value_, closed_};
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const T> value_;
  bool closed_ = false;
};

// The sending end: closes the channel when the task that owns it ends.
template <class T>
class OutcomeSender {
 public:
  explicit OutcomeSender(std::shared_ptr<OutcomeChannel<T>> channel) : channel_(std::move(channel)) {}
  ~OutcomeSender() {
    if (channel_) channel_->close();
  }
  OutcomeSender(OutcomeSender&& other) noexcept = default;
  OutcomeSender(const OutcomeSender&) = delete;
  OutcomeSender& operator=(const OutcomeSender&) = delete;
  void publish(std::shared_ptr<const T> value) { channel_->publish(std::move(value)); }

 private:
  std::shared_ptr<OutcomeChannel<T>> channel_;
};

// The watchers' period.
inline constexpr std::chrono::milliseconds kWatchPeriod{5};

inline boost::asio::awaitable<void> pause(std::chrono::milliseconds period) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, period);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// `work` against `check`, which runs at once and then every `period`: the
// first to answer decides. Work that loses goes on unwatched to its end
// (its value dropped), holding `keep` alive meanwhile; it is abandoned,
// never cancelled halfway.
namespace race_detail {

template <class T>
struct Slot {
  std::mutex lock;
  std::optional<T> value;
  std::exception_ptr failure;
  bool done = false;
};

// `keep` is only held: the coroutine's frame keeps it alive until the work ends.
template <class T>
boost::asio::awaitable<void> fill(std::shared_ptr<Slot<T>> slot, [[maybe_unused]] std::shared_ptr<const void> keep,
                                  boost::asio::awaitable<T> work) {
  auto value = co_await std::move(work);
  std::lock_guard guard(slot->lock);
  slot->value.emplace(std::move(value));
  slot->done = true;
}

}  // namespace race_detail

template <class T, class Check>
boost::asio::awaitable<T> race(boost::asio::awaitable<T> work, Check check, std::chrono::milliseconds period,
                               std::shared_ptr<const void> keep) {
  auto slot = std::make_shared<race_detail::Slot<T>>();
  // Apart from the spawn: the compiler destroys a lambda built in the same
  // full-expression as a co_await twice.
  auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::co_spawn(executor,
                        race_detail::fill<T>(slot, std::move(keep), std::move(work)),
                        [slot](std::exception_ptr failure) {
                          if (!failure) return;
                          std::lock_guard guard(slot->lock);
                          slot->failure = failure;
                          slot->done = true;
                        });
  // The next check is due at once. (Counting from the clock's minimum would
  // overflow and the check would never run.)
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard guard(slot->lock);
      if (slot->failure) std::rethrow_exception(slot->failure);
      if (slot->done) co_return std::move(*slot->value);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= due) {
      if (auto answer = check()) co_return std::move(*answer);
      due = now + period;
    }
    co_await pause(kWatchPeriod);
  }
}

}  // namespace velmar::company_device
