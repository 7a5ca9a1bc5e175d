#pragma once
// Runs the blocking part of a `pool` command on the blocking pool under a
// task name. A body that throws becomes join_error's io_error for that name.
#include <exception>
#include <optional>
#include <string>

#include "catalogue/command_context.hpp"
#include "fs/native_error.hpp"

namespace velmar {

template <class Fn>
auto run_pool_task(catalogue::CommandContext& ctx, std::string task_name, Fn fn)
    -> boost::asio::awaitable<decltype(fn())> {
  using R = decltype(fn());
  try {
    // Carried in an optional: the pool's completion needs a default
    // constructible value, and a result has no empty state.
    std::optional<R> r = co_await Runtime::on_blocking_pool(
        ctx.runtime().blocking_pool(), [fn = std::move(fn)]() mutable { return std::optional<R>(fn()); });
    co_return std::move(*r);
  } catch (const std::exception& e) {
    co_return R(fail(join_error(std::move(task_name), e.what())));
  } catch (...) {
    co_return R(fail(join_error(std::move(task_name), "task failed")));
  }
}

}  // namespace velmar

namespace velmar {

// A pool command whose blocking body answers a JSON value or a NativeError.
template <class Fn>
boost::asio::awaitable<catalogue::Answer> answer_from_pool(catalogue::CommandContext& ctx, std::string task_name, Fn fn) {
  auto r = co_await run_pool_task(ctx, std::move(task_name), std::move(fn));
  if (!r) co_return answer_error(r.error());
  co_return catalogue::Answer(std::move(*r));
}

}  // namespace velmar
