#pragma once
// Runs the blocking part of a `pool` command on the blocking pool under a
// task name. A body that throws becomes join_error's io_error for that name.
#include <exception>
#include <string>

#include "catalogue/command_context.hpp"
#include "fs/native_error.hpp"

namespace velmar {

template <class Fn>
auto run_pool_task(catalogue::CommandContext& ctx, std::string task_name, Fn fn)
    -> boost::asio::awaitable<decltype(fn())> {
  using R = decltype(fn());
  try {
    co_return co_await Runtime::on_blocking_pool(ctx.runtime().blocking_pool(), std::move(fn));
  } catch (const std::exception& e) {
    co_return R(fail(join_error(std::move(task_name), e.what())));
  } catch (...) {
    co_return R(fail(join_error(std::move(task_name), "task failed")));
  }
}

}  // namespace velmar
