#pragma once
// Every thread of the core starts here. A thread the system cannot give
// (std::system_error from std::thread) comes back as an io_error naming the
// task, so the caller answers it instead of the process ending; an exception
// that escapes the body is written to stderr under the task's name rather
// than reaching std::terminate.
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Asked before each start while set: a non-zero answer is the errno the start
// fails with. Only the test hooks library sets it; in the product a start
// costs one load and a branch on null.
using ThreadStartProbe = int (*)(std::string_view task);
extern constinit std::atomic<ThreadStartProbe> thread_start_probe;

// Called before each start; a non-zero answer fails that start with that
// errno. An empty hook clears it. Defined only in the test hooks library.
using ThreadStartHook = std::function<int(std::string_view task)>;
void set_thread_start_hook(ThreadStartHook hook);

// Writes a failure that escaped `task`'s body to stderr.
void report_escaped_failure(std::string_view task, std::exception_ptr failure) noexcept;

// The error a failed start of `task` answers.
NativeError thread_start_error(std::string_view task, int err);

// Starts `body` on a thread of its own; the caller joins or detaches it.
template <class Fn>
Result<std::thread, NativeError> start_thread(std::string_view task, Fn&& body) {
  if (ThreadStartProbe probe = thread_start_probe.load(std::memory_order_acquire))
    if (int err = probe(task)) return fail(thread_start_error(task, err));
  try {
    return std::thread([name = std::string(task), body = std::forward<Fn>(body)]() mutable noexcept {
      try {
        body();
      } catch (...) {
        report_escaped_failure(name, std::current_exception());
      }
    });
  } catch (const std::system_error& e) {
    return fail(thread_start_error(task, e.code().value()));
  }
}

// The same for a thread nobody joins.
template <class Fn>
Result<Ok, NativeError> start_detached(std::string_view task, Fn&& body) {
  VELMAR_TRY(std::thread thread, start_thread(task, std::forward<Fn>(body)));
  thread.detach();
  return Ok{};
}

// Threads joined when the group ends, as std::jthread is, for threads
// started here.
class JoinedThreads {
 public:
  JoinedThreads() = default;
  ~JoinedThreads() { join(); }
  JoinedThreads(const JoinedThreads&) = delete;
  JoinedThreads& operator=(const JoinedThreads&) = delete;

  template <class Fn>
  Result<Ok, NativeError> start(std::string_view task, Fn&& body) {
    VELMAR_TRY(std::thread thread, start_thread(task, std::forward<Fn>(body)));
    threads_.push_back(std::move(thread));
    return Ok{};
  }

  void join() {
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace velmar
