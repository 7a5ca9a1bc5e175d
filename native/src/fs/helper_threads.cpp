#include "fs/helper_threads.hpp"

#include <algorithm>
#include <utility>

#include "support/processor_count.hpp"
#include "support/start_thread.hpp"

namespace velmar {

namespace {
// Enough to keep the helpers fed; each job may hold a folder open.
constexpr std::size_t kQueueLimit = 64;
}  // namespace

HelperThreads::HelperThreads(std::size_t helpers, std::size_t start_after)
    : helpers_(helpers), start_after_(start_after) {}

HelperThreads::~HelperThreads() {
  {
    std::unique_lock lock(mutex_);
    drain(lock);
    closing_ = true;
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
}

void HelperThreads::run(std::size_t weight, std::function<void()> job) {
  std::unique_lock lock(mutex_);
  given_ += weight;
  if (given_ > start_after_ && threads_.size() < helpers_) {
    // Started all at once: the walk has shown it is large.
    // A helper the system refuses leaves fewer; with none the caller works alone.
    while (threads_.size() < helpers_) {
      auto helper = start_thread("walk helper", [this] { help(); });
      if (!helper) {
        helpers_ = threads_.size();
        break;
      }
      threads_.push_back(std::move(*helper));
    }
  }
  if (threads_.empty()) {
    lock.unlock();
    job();
    return;
  }
  while (queue_.size() >= kQueueLimit) run_one(lock);
  queue_.push_back(std::move(job));
  lock.unlock();
  work_.notify_one();
}

bool HelperThreads::run_one(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  // The newest first: a walk then finishes what it opened last before it
  // opens more.
  auto job = std::move(queue_.back());
  queue_.pop_back();
  ++running_;
  lock.unlock();
  try {
    job();
  } catch (...) {
    lock.lock();
    if (!failure_) failure_ = std::current_exception();
    lock.unlock();
  }
  lock.lock();
  if (--running_ == 0 && queue_.empty()) idle_.notify_all();
  return true;
}

void HelperThreads::drain(std::unique_lock<std::mutex>& lock) {
  while (run_one(lock)) {
  }
  idle_.wait(lock, [&] { return running_ == 0 && queue_.empty(); });
}

void HelperThreads::wait() {
  std::unique_lock lock(mutex_);
  drain(lock);
  if (auto failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void HelperThreads::help() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    run_one(lock);
  }
}

// One core is left to the caller. On eight cores, a listing of 100,000
// entries took about 2.1 times `find` with three helpers and 1.2 to 1.6
// times with five; seven gained little more.
std::size_t walk_helper_count() {
  const unsigned cores = processor_count();
  return cores > 1 ? std::min<std::size_t>(5, cores - 1) : 0;
}

}  // namespace velmar
