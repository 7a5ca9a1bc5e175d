#include "support/runtime.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace velmar {

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(tasks_)), blocking_(blocking_threads) {
  for (unsigned i = 0; i < task_threads; ++i) {
    workers_.emplace_back([this] { tasks_.run(); });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<boost::asio::awaitable<void>()> body) {
  boost::asio::co_spawn(tasks_, std::move(body), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "Velmar: task ended with an uncaught failure: %s\n", ex.what());
    } catch (...) {
      std::fprintf(stderr, "Velmar: task ended with an uncaught failure\n");
    }
  });
}

void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  work_.reset();
  tasks_.stop();
  for (auto& t : workers_) t.join();
  blocking_.stop();
  blocking_.join();
}

void post_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  // An idle source rather than g_main_context_invoke: the latter would run
  // at once when called on the main thread, before the caller has finished.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velmar
