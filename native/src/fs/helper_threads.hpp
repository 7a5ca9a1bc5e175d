#pragma once
// A few threads that share one walk's per-entry system calls. Each call
// costs microseconds, and a large tree's calls take several times as long as
// reading its folders, so they run side by side once a walk proves large;
// a small walk never starts a thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmar {

class HelperThreads {
 public:
  // `helpers` threads at most, started once the jobs given weigh more than
  // `start_after` (a job's weight is the entries it handles).
  HelperThreads(std::size_t helpers, std::size_t start_after);
  // Waits for every job; jobs still queued are run first.
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Runs `job` now on the calling thread while there are no helpers, or
  // queues it for them. A full queue is emptied by the caller too, which
  // bounds what queued jobs hold open.
  void run(std::size_t weight, std::function<void()> job);
  // Returns once every job given so far has finished; the calling thread
  // takes its share. A job's exception is thrown here.
  void wait();

 private:
  void help();
  bool run_one(std::unique_lock<std::mutex>& lock);
  void drain(std::unique_lock<std::mutex>& lock);

  std::size_t helpers_;  // lowered when the system refuses one
  const std::size_t start_after_;
  std::size_t given_ = 0;
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

// Helpers for a walk on this machine: one thread less than its processors,
// at most five (beyond that the calls contend in the kernel).
std::size_t walk_helper_count();

}  // namespace velmar
