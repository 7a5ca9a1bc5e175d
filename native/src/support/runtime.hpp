#pragma once
// The process's task runtime: an io_context served by worker threads for
// `task` work, and a separate thread pool for blocking work, so that a slow
// disk or dialog never stalls a task worker.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace velmar {

class Runtime {
 public:
  Runtime(unsigned task_threads, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& tasks() { return tasks_; }
  boost::asio::thread_pool& blocking_pool() { return blocking_; }

  // Starts a detached coroutine on the task workers.
  void spawn(std::function<boost::asio::awaitable<void>()> body);

  // Runs fn on the blocking pool and resumes the awaiting coroutine on its
  // own executor. An exception thrown by fn is rethrown to the awaiter.
  template <class Fn>
  static auto on_blocking_pool(boost::asio::thread_pool& pool, Fn fn)
      -> boost::asio::awaitable<decltype(fn())> {
    using R = decltype(fn());
    // Named, not a temporary of the co_await expression (see run_pool_task).
    // What fn owns (a limiter slot, say) is given back before its value is
    // seen: a request made on that value must find the slot free.
    auto body = [fn = std::optional<Fn>(std::move(fn))]() mutable -> boost::asio::awaitable<R> {
      R value = (*fn)();
      fn.reset();
      co_return value;
    };
    // The work cannot be stopped once handed over, so the awaiter's stop
    // request is not passed on: passed on, it made the pool thread throw.
    co_return co_await boost::asio::co_spawn(
        pool.get_executor(), std::move(body),
        boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable));
  }

  // Stops both pools and joins their threads; idempotent.
  void shutdown();

 private:
  boost::asio::io_context tasks_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

}  // namespace velmar
