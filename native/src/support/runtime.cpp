#include "support/runtime.hpp"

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

}  // namespace velmar
