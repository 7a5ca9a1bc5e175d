#include "support/runtime.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "support/start_thread.hpp"

namespace velmar {

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(tasks_)), blocking_(blocking_threads) {
  for (unsigned i = 0; i < task_threads; ++i) {
    // A handler that throws ends run(); the worker reports it and serves
    // on, so the runtime never loses its workers one by one.
    auto worker = start_thread("task worker", [this] {
      for (;;) {
        try {
          tasks_.run();
          return;
        } catch (...) {
          report_escaped_failure("task worker", std::current_exception());
        }
      }
    });
    if (worker) {
      workers_.push_back(std::move(*worker));
      continue;
    }
    // Fewer workers only serve more slowly; none could serve nothing.
    std::fprintf(stderr, "Velmar: %s\n", worker.error().text().c_str());
    if (workers_.empty()) {
      blocking_.stop();
      blocking_.join();
      throw std::runtime_error(worker.error().text());
    }
    break;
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

}  // namespace velmar
