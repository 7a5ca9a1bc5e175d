#pragma once
// A pool command whose failed blocking task answers an error of the
// command's own wording instead of the generic task error.
#include <exception>
#include <optional>
#include <string>

#include "catalogue/command_context.hpp"
#include "fs/pool_task.hpp"
#include "support/native_error.hpp"

namespace velmar {

template <class Fn, class OnCrash>
boost::asio::awaitable<catalogue::Answer> answer_pool_task(catalogue::CommandContext& ctx, OnCrash on_crash, Fn fn) {
  using R = decltype(fn());
  std::optional<NativeError> crash;
  try {
    std::optional<R> r = co_await on_pool(ctx, std::move(fn));
    if (!*r) co_return answer_error(r->error());
    co_return catalogue::Answer(Json(std::move(**r)));
  } catch (const std::exception& e) {
    crash = on_crash(std::string(e.what()));
  } catch (...) {
    crash = on_crash(std::string("task failed"));
  }
  co_return answer_error(*crash);
}

}  // namespace velmar
