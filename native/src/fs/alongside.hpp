#pragma once
// Work done beside the caller's own, on a thread kept for it:
// hashing or reading a MiB takes about as long as flushing one, and starting
// a thread for each write costs a tenth of that again. Work no kept thread
// has started yet is done by the caller when it asks for the result, so a
// busy or missing helper never makes it wait, and a forked child (which has
// no helpers) does everything itself.
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmar {

// One piece of work, done exactly once by whoever claims it first.
class SharedWork {
 public:
  virtual ~SharedWork() = default;
  // Does the work unless someone else has claimed it; true when it did.
  bool run_if_unclaimed();
  // Waits until the work is done by whoever claimed it, or claims and does
  // it here. Without `run`, an unclaimed work is dropped instead.
  void finish(bool run = true);
  // Whether someone has taken the work (or dropped it): a queue skips it.
  bool claimed() const { return state_.load() != Queued; }

 protected:
  virtual void work() = 0;

 private:
  enum State { Queued, Running, Done };
  std::atomic<int> state_{Queued};
};

// Hands `work` to a kept helper thread when one may be free; false when
// there is none (the caller then does the work when it needs it).
bool offer_to_helpers(std::shared_ptr<SharedWork> work);
// How many helpers this machine gets: one core is left to the caller.
std::size_t helper_count();

template <class T>
class Alongside {
 public:
  // Started beside the caller only when `bytes` make it worth a hand-off;
  // a small job waits to be asked for.
  Alongside(std::size_t bytes, std::function<T()> work) : job_(std::make_shared<Job>(std::move(work))) {
    if (bytes >= kBackgroundBytes) started_ = offer_to_helpers(job_);
  }
  Alongside(const Alongside&) = delete;
  Alongside& operator=(const Alongside&) = delete;
  // Never outlives what the work refers to: a running work is waited for, a
  // queued one dropped.
  ~Alongside() { job_->finish(false); }

  bool started() const { return started_; }
  // Once only.
  T get() {
    job_->finish();
    if (job_->failure) std::rethrow_exception(job_->failure);
    return std::move(*job_->result);
  }

 private:
  static constexpr std::size_t kBackgroundBytes = 262144;
  struct Job : SharedWork {
    explicit Job(std::function<T()> w) : fn(std::move(w)) {}
    void work() override {
      try {
        result.emplace(fn());
      } catch (...) {
        failure = std::current_exception();
      }
    }
    std::function<T()> fn;
    std::optional<T> result;
    std::exception_ptr failure;
  };
  std::shared_ptr<Job> job_;
  bool started_ = false;
};

}  // namespace velmar
