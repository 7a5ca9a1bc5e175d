#pragma once
// Runs work(i) for i = 0..count-1 on a few threads and hands the results
// back strictly in order, at most `window` results ahead of the consumer (so
// memory stays bounded). Dropping the pool stops the threads after the item
// each is on.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/start_thread.hpp"

namespace velmar::transfer {

template <class T>
class OrderedPool {
 public:
  OrderedPool(std::size_t count, std::size_t threads, std::size_t window, std::function<T(std::size_t)> work)
      : count_(count), window_(std::max<std::size_t>(window, 1)), work_(std::move(work)), slots_(window_) {
    threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1));
    // Fewer threads only work more slowly; with none, next() does the work.
    for (std::size_t i = 0; i < threads; ++i) {
      auto thread = start_thread("ordered pool", [this] { run(); });
      if (!thread) break;
      threads_.push_back(std::move(*thread));
    }
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;
  ~OrderedPool() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // The result of item `consumed` (0, 1, 2, ... in turn).
  // An exception the work threw for that item is thrown here.
  T next() {
    if (threads_.empty()) return work_(consumed_++);
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[consumed_ % window_];
    if (!slot.filled) {
      consumer_waiting_ = true;
      ready_.wait(lock, [&slot] { return slot.filled; });
      consumer_waiting_ = false;
    }
    slot.filled = false;
    ++consumed_;
    std::exception_ptr failure = std::exchange(slot.failure, nullptr);
    std::optional<T> out = std::exchange(slot.result, std::nullopt);
    // A thread waits only when the window is full: this slot makes room.
    const bool wake = workers_waiting_ > 0;
    lock.unlock();
    if (wake) room_.notify_one();
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
  }

 private:
  struct Slot {
    bool filled = false;
    std::optional<T> result;
    std::exception_ptr failure;
  };

  // Each thread takes the next item while the window has room, and wakes
  // the consumer only for the item it waits for: a wake-up per item for
  // every thread cost more than the small items themselves.
  void run() {
    for (;;) {
      std::size_t item;
      {
        std::unique_lock lock(mutex_);
        const auto may_take = [this] { return stopped_ || next_item_ >= count_ || next_item_ < consumed_ + window_; };
        if (!may_take()) {
          ++workers_waiting_;
          room_.wait(lock, may_take);
          --workers_waiting_;
        }
        if (stopped_ || next_item_ >= count_) return;
        item = next_item_++;
      }
      std::optional<T> result;
      std::exception_ptr failure;
      try {
        result.emplace(work_(item));
      } catch (...) {
        failure = std::current_exception();
      }
      bool wake = false;
      {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[item % window_];
        slot.result = std::move(result);
        slot.failure = failure;
        slot.filled = true;
        wake = consumer_waiting_ && item == consumed_;
      }
      if (wake) ready_.notify_one();
    }
  }

  const std::size_t count_;
  const std::size_t window_;
  std::function<T(std::size_t)> work_;
  std::mutex mutex_;
  std::condition_variable ready_;  // the consumer's item is done
  std::condition_variable room_;   // the window has room again, or the pool stops
  // Item i lives in slot i % window until it is consumed.
  std::vector<Slot> slots_;
  std::size_t next_item_ = 0;
  std::size_t consumed_ = 0;
  std::size_t workers_waiting_ = 0;
  bool consumer_waiting_ = false;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmar::transfer
