#include "search/batch_pool.hpp"

#include <algorithm>

#include "support/processor_count.hpp"

namespace velmar::search {

namespace {
constexpr std::size_t kMaxWorkers = 4;
}  // namespace

BatchPool::BatchPool(const std::atomic<bool>& cancel, const FileMatcher& match) : cancel_(cancel), match_(match) {}

BatchPool::~BatchPool() {
  wait_idle();
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.join();
}

void BatchPool::start(const std::vector<FoundFile>& batch) {
  const auto n = batch.size();
  // The collecting thread is one of the workers.
  const auto workers = std::min<std::size_t>({processor_count(), n, kMaxWorkers});
  const std::size_t helpers = workers > 1 ? workers - 1 : 0;
  // A thread the system refuses leaves the batches to fewer.
  while (started_ < helpers && !refused_) {
    const auto index = started_;
    if (!threads_.start("search worker", [this, index] { work(index); })) refused_ = true;
    else ++started_;
  }
  outcomes_.assign(n, std::nullopt);
  next_.store(0);
  done_.store(0);
  std::lock_guard guard(lock_);
  batch_ = &batch;
  helpers_ = std::min(helpers, started_);
  busy_ = helpers_;
  ++generation_;
  if (helpers_) wake_.notify_all();
}

Result<std::vector<FileMatch>, NativeError> BatchPool::collect() {
  const auto n = batch_->size();
  if (helpers_ == 0) {
    // One worker: the calling thread matches the batch in order.
    for (std::size_t i = 0; i < n; ++i) {
      if (cancel_.load()) return fail(NativeError::cancelled());
      outcomes_[i] = match_((*batch_)[i]);
    }
  } else {
    drain();
    wait_idle();
    // A failed worker fails the search's task, as a failure on the calling
    // thread does; it is no cancellation.
    if (crash_) std::rethrow_exception(std::exchange(crash_, nullptr));
    if (cancel_.load() || done_.load() < n) return fail(NativeError::cancelled());
  }
  std::vector<FileMatch> out;
  out.reserve(n);
  for (auto& o : outcomes_) out.push_back(std::move(*o));
  return out;
}

void BatchPool::work(std::size_t index) {
  std::uint64_t seen = 0;
  std::unique_lock guard(lock_);
  while (true) {
    wake_.wait(guard, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    // A short batch leaves the threads beyond its worker count out.
    if (index >= helpers_) continue;
    guard.unlock();
    drain();
    guard.lock();
    if (--busy_ == 0) idle_.notify_all();
  }
}

void BatchPool::drain() noexcept {
  const auto n = batch_->size();
  try {
    while (!cancel_.load()) {
      const auto i = next_.fetch_add(1);
      if (i >= n) return;
      // Each index is written by exactly one thread.
      outcomes_[i] = match_((*batch_)[i]);
      done_.fetch_add(1);
    }
  } catch (...) {
    std::lock_guard guard(lock_);
    if (!crash_) crash_ = std::current_exception();
  }
}

void BatchPool::wait_idle() {
  std::unique_lock guard(lock_);
  idle_.wait(guard, [&] { return busy_ == 0; });
}

}  // namespace velmar::search
