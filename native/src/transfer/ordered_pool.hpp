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
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/start_thread.hpp"

namespace velmar::transfer {

template <class T>
class OrderedPool {
 public:
  OrderedPool(std::size_t count, std::size_t threads, std::size_t window, std::function<T(std::size_t)> work)
      : count_(count), window_(std::max<std::size_t>(window, 1)), work_(std::move(work)) {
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
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // The result of item `consumed` (0, 1, 2, ... in turn).
  // An exception the work threw for that item is thrown here.
  T next() {
    if (threads_.empty()) return work_(consumed_++);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_.contains(consumed_) || failed_.contains(consumed_); });
    if (auto failed = failed_.find(consumed_); failed != failed_.end()) std::rethrow_exception(failed->second);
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
      std::optional<T> result;
      std::exception_ptr failure;
      try {
        result.emplace(work_(item));
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        if (result) done_.emplace(item, std::move(*result));
        else failed_.emplace(item, failure);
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
  std::map<std::size_t, std::exception_ptr> failed_;
  std::size_t next_item_ = 0;
  std::size_t consumed_ = 0;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmar::transfer
