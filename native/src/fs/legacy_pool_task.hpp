#pragma once
// The blocking part of an older command whose error is a plain string: a
// body that throws answers `failure_prefix` followed by the task's failure.
#include <exception>
#include <optional>
#include <string>

#include "catalogue/command_context.hpp"
#include "fs/pool_task.hpp"

namespace velmar {

template <class Fn>
boost::asio::awaitable<catalogue::Answer> run_legacy_pool_task(catalogue::CommandContext& ctx,
                                                               std::string failure_prefix, Fn fn) {
  try {
    std::optional<catalogue::Answer> answer = co_await on_pool(ctx, std::move(fn));
    co_return std::move(*answer);
  } catch (const std::exception& e) {
    co_return catalogue::answer_error_text(failure_prefix + e.what());
  } catch (...) {
    co_return catalogue::answer_error_text(failure_prefix + "task failed");
  }
}

}  // namespace velmar
