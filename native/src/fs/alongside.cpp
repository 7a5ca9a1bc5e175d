#include "fs/alongside.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "support/processor_count.hpp"
#include "support/start_thread.hpp"

namespace velmar {

bool SharedWork::run_if_unclaimed() {
  int expected = Queued;
  if (!state_.compare_exchange_strong(expected, Running)) return false;
  work();
  state_.store(Done);
  state_.notify_all();
  return true;
}

void SharedWork::finish(bool run) {
  int expected = Queued;
  if (state_.compare_exchange_strong(expected, run ? Running : Done)) {
    if (!run) return;
    work();
    state_.store(Done);
    state_.notify_all();
    return;
  }
  while (expected == Running) {
    state_.wait(Running);
    expected = state_.load();
  }
}

namespace {

// One helper: beside a save's writing and flush it reads (and under a
// revision condition hashes) the current file, then hashes the new text.
// Both fit in the flush and the publish, and each helper more is one
// wake-up more per save and one thread more contending for a busy machine.
constexpr std::size_t kHelpers = 1;
// A job is worth queueing only while a helper can take it soon.
constexpr std::size_t kQueueLimit = 2 * kHelpers;

class Helpers {
 public:
  bool offer(std::shared_ptr<SharedWork> work) {
    std::unique_lock lock(mutex_);
    // Work its callers did themselves while the helper was busy or not yet
    // running would only fill the queue and turn new work away.
    std::erase_if(queue_, [](const auto& queued) { return queued->claimed(); });
    if (queue_.size() >= kQueueLimit) return false;
    // A thread more while the jobs waiting, this one too, outnumber the
    // idle helpers.
    if (queue_.size() + 1 > idle_ && threads_ < helper_count()) start_one();
    if (threads_ == 0) return false;
    queue_.push_back(std::move(work));
    lock.unlock();
    ready_.notify_one();
    return true;
  }

 private:
  void start_one() {
    // No thread to spare: the callers do their own work.
    if (start_detached("save helper", [this] { serve(); })) ++threads_;
  }

  void serve() {
    // A woken helper waits for a free processor rather than taking the one
    // its caller is still writing on: that caller is about to sleep in its
    // flush, and the helper's work is needed only after it. Best effort:
    // without it the helper only competes sooner.
    const sched_param batch{};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &batch);
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [&] { return !queue_.empty(); });
      --idle_;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work->run_if_unclaimed();
      work.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<SharedWork>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

// Kept for the life of the process (helpers never end, so nothing joins
// them at exit). A forked child has none of the parent's threads and may
// have inherited the lock held: it never touches them.
std::atomic<bool> forked_child{false};

Helpers& helpers() {
  static Helpers* kept = [] {
    ::pthread_atfork(nullptr, nullptr, [] { forked_child.store(true); });
    return new Helpers;
  }();
  return *kept;
}

}  // namespace

std::size_t helper_count() {
  const unsigned cores = processor_count();
  return cores > 1 ? std::min<std::size_t>(kHelpers, cores - 1) : 0;
}

bool offer_to_helpers(std::shared_ptr<SharedWork> work) {
  if (forked_child.load()) return false;
  return helpers().offer(std::move(work));
}

}  // namespace velmar
