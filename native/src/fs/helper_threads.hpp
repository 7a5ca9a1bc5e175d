#pragma once
// A few threads that share one walk's per-entry system calls. Each call
// costs microseconds, and a large tree's calls take several times as long as
// reading its folders, so they run side by side once a walk proves large;
// a small walk never hands anything off. The threads are kept between walks:
// starting five of them for every listing took as long as reading the
// details of the first few hundred entries alone.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace velmar {

class KeptWalkHelpers;

class HelperThreads {
 public:
  // `helpers` threads at most, called once the jobs given weigh more than
  // `start_after` (a job's weight is the entries it handles).
  HelperThreads(std::size_t helpers, std::size_t start_after);
  // Waits for every job; jobs still queued are run first. The helpers go
  // back to waiting for the next walk.
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Runs `job` now on the calling thread while no helper is called, or
  // queues it for them. A full queue is emptied by the caller too, which
  // bounds what queued jobs hold open.
  void run(std::size_t weight, std::function<void()> job);
  // Returns once every job given so far has finished; the calling thread
  // takes its share. A job's exception is thrown here.
  void wait();

 private:
  friend class KeptWalkHelpers;
  // Run by a kept thread for this walk until it closes.
  void help();
  bool run_one(std::unique_lock<std::mutex>& lock);
  void drain(std::unique_lock<std::mutex>& lock);

  std::size_t helpers_;  // lowered when no more can be had
  const std::size_t start_after_;
  std::size_t given_ = 0;
  std::size_t called_ = 0;
  // Kept threads inside help(); raised by the kept set, lowered here.
  std::atomic<std::size_t> present_{0};
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool closing_ = false;
  std::exception_ptr failure_;
};

// Helpers for a walk on this machine: one thread less than its processors,
// at most five (beyond that the calls contend in the kernel).
std::size_t walk_helper_count();

}  // namespace velmar
