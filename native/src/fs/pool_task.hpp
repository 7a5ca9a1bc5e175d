#pragma once
// Runs the blocking part of a `pool` command on the blocking pool under a
// task name. A body that throws becomes join_error's io_error for that name.
#include <exception>
#include <optional>
#include <string>

#include "catalogue/command_context.hpp"
#include "support/native_error.hpp"

namespace velmar {

// Runs fn on the blocking pool. The result is carried in an optional: the
// pool's completion needs a default constructible value, and a result has no
// empty state. The job is a named local, never a temporary of the co_await
// expression: GCC 12 destroys such temporaries twice, double-freeing what
// they captured. Callers follow the same rule for bodies with heap captures.
template <class Fn>
auto on_pool(catalogue::CommandContext& ctx, Fn fn) -> boost::asio::awaitable<std::optional<decltype(fn())>> {
  using R = decltype(fn());
  auto job = [fn = std::move(fn)]() mutable { return std::optional<R>(fn()); };
  co_return co_await Runtime::on_blocking_pool(ctx.runtime().blocking_pool(), std::move(job));
}

template <class Fn>
auto run_pool_task(catalogue::CommandContext& ctx, std::string task_name, Fn fn)
    -> boost::asio::awaitable<decltype(fn())> {
  using R = decltype(fn());
  try {
    std::optional<R> r = co_await on_pool(ctx, std::move(fn));
    co_return std::move(*r);
  } catch (const std::exception& e) {
    co_return R(fail(join_error(std::move(task_name), e.what())));
  } catch (...) {
    co_return R(fail(join_error(std::move(task_name), "task failed")));
  }
}

// A pool command whose blocking body answers a JSON value or a NativeError.
template <class Fn>
boost::asio::awaitable<catalogue::Answer> answer_from_pool(catalogue::CommandContext& ctx, std::string task_name, Fn fn) {
  auto r = co_await run_pool_task(ctx, std::move(task_name), std::move(fn));
  if (!r) co_return answer_error(r.error());
  co_return catalogue::Answer(std::move(*r));
}

}  // namespace velmar
