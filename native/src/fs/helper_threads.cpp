#include "fs/helper_threads.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "support/processor_count.hpp"
#include "support/start_thread.hpp"

namespace velmar {

namespace {
// Enough to keep the helpers fed; each job may hold a folder open.
constexpr std::size_t kQueueLimit = 64;
}  // namespace

// The threads walks call on, started when first needed and never ended
// (nothing joins them at exit). Each call is one thread's help for one
// walk; a call no thread has taken yet is withdrawn when its walk ends.
class KeptWalkHelpers {
 public:
  // Asks for one more thread to help `walk`; false when none can be had.
  bool call(HelperThreads* walk) {
    if (forked_child().load()) return false;
    std::unique_lock lock(mutex_);
    if (calls_.size() + 1 > idle_ && threads_ < walk_helper_count()) {
      // No thread to spare: the walk does its own work.
      if (start_detached("walk helper", [this] { serve(); })) ++threads_;
    }
    if (threads_ == 0) return false;
    calls_.push_back(walk);
    lock.unlock();
    ready_.notify_one();
    return true;
  }

  // After this no thread starts helping `walk`.
  void withdraw(HelperThreads* walk) {
    std::lock_guard lock(mutex_);
    std::erase(calls_, walk);
  }

  static KeptWalkHelpers& instance() {
    static KeptWalkHelpers* kept = [] {
      ::pthread_atfork(nullptr, nullptr, [] { forked_child().store(true); });
      return new KeptWalkHelpers;
    }();
    return *kept;
  }

 private:
  // A forked child has none of the parent's threads and may have inherited
  // the lock held: it never touches them.
  static std::atomic<bool>& forked_child() {
    static std::atomic<bool> forked{false};
    return forked;
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [&] { return !calls_.empty(); });
      --idle_;
      HelperThreads* walk = calls_.front();
      calls_.pop_front();
      // Counted before the lock goes, so the walk's end, which withdraws
      // its calls first, waits for this thread.
      walk->present_.fetch_add(1);
      lock.unlock();
      walk->help();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<HelperThreads*> calls_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

HelperThreads::HelperThreads(std::size_t helpers, std::size_t start_after)
    : helpers_(helpers), start_after_(start_after) {}

HelperThreads::~HelperThreads() {
  if (called_ > 0) KeptWalkHelpers::instance().withdraw(this);
  std::unique_lock lock(mutex_);
  drain(lock);
  closing_ = true;
  work_.notify_all();
  idle_.wait(lock, [&] { return present_.load() == 0; });
}

void HelperThreads::run(std::size_t weight, std::function<void()> job) {
  std::unique_lock lock(mutex_);
  given_ += weight;
  // One helper more while the jobs waiting outnumber the helpers called:
  // the walk has shown it is large, and a short one wakes few.
  if (given_ > start_after_ && called_ < helpers_ && queue_.size() >= called_) {
    if (KeptWalkHelpers::instance().call(this)) ++called_;
    else helpers_ = called_;
  }
  if (called_ == 0) {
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
  job = nullptr;  // what it holds open goes before the walk is told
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
    if (queue_.empty()) break;
    run_one(lock);
  }
  // Told while the lock is held: the walk may end as soon as it has it.
  if (present_.fetch_sub(1) == 1) idle_.notify_all();
}

// One core is left to the caller. On eight cores, a listing of 100,000
// entries took about 2.1 times `find` with three helpers and 1.2 to 1.6
// times with five; seven gained little more.
std::size_t walk_helper_count() {
  const unsigned cores = processor_count();
  return cores > 1 ? std::min<std::size_t>(5, cores - 1) : 0;
}

}  // namespace velmar
