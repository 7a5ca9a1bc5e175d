#pragma once
// What every narration command shares: only the window `main` may call
// them, and a blocking step that ends abnormally answers `cancelled`.
#include <exception>
#include <optional>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "fs/pool_task.hpp"

namespace velmar::narration {

// A call that names no window is refused too: these commands belong to `main` alone.
inline bool from_other_window(const catalogue::CommandArgs& args) { return args.calling_window() != "main"; }

inline catalogue::Answer not_main() { return answer_error(NativeError::invalid("Narration requires the main app")); }

// `fn` on the blocking pool; its result, or `cancelled` when it ended abnormally.
template <class Fn>
auto pool_step(catalogue::CommandContext& ctx, Fn fn) -> boost::asio::awaitable<decltype(fn())> {
  using R = decltype(fn());
  R result = fail(NativeError::cancelled());
  try {
    auto pending = on_pool(ctx, std::move(fn));
    std::optional<R> done = co_await std::move(pending);
    result = std::move(*done);
  } catch (const std::exception&) {
    // Left as cancelled.
  }
  co_return result;
}

// A narration step answering JSON on the blocking pool.
template <class Fn>
boost::asio::awaitable<catalogue::Answer> answer_step(catalogue::CommandContext& ctx, Fn fn) {
  auto pending = pool_step(ctx, std::move(fn));
  Result<Json, NativeError> result = co_await std::move(pending);
  if (!result) co_return answer_error(result.error());
  co_return catalogue::Answer(std::move(*result));
}

}  // namespace velmar::narration
