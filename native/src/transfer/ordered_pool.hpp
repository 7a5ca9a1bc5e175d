#pragma once
// Runs work(i) for i = 0..count-1 on a few threads and hands the results
// back strictly in order, at most `window` results ahead of the consumer (so
// memory stays bounded). Dropping the pool stops the threads after the item
// each is on.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmar::transfer {

template <class T>
class OrderedPool {
 public:
  OrderedPool(std::size_t count, std::size_t threads, std::size_t window, std::function<T(std::size_t)> work)
      : count_(count), window_(std::max<std::size_t>(window, 1)), work_(std::move(work)) {
    threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1));
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;
  ~OrderedPool() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // The result of item `consumed` (0, 1, 2, ... in turn).
  T next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_.contains(consumed_); });
    T out = std::move(done_.at(consumed_));
    done_.erase(consumed_++);
    changed_.notify_all();
    return out;
  }

 private:
  void run() {
    for (;;) {
      std::size_t item;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || next_item_ >= count_ || next_item_ < consumed_ + window_; });
        if (stopped_ || next_item_ >= count_) return;
        item = next_item_++;
      }
      T result = work_(item);
      {
        std::lock_guard lock(mutex_);
        done_.emplace(item, std::move(result));
      }
      changed_.notify_all();
    }
  }

  const std::size_t count_;
  const std::size_t window_;
  std::function<T(std::size_t)> work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, T> done_;
  std::size_t next_item_ = 0;
  std::size_t consumed_ = 0;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmar::transfer
