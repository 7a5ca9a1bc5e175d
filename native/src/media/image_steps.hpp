#pragma once
// The blocking step of a Canvas image command and how it is answered when
// it cannot be joined (it threw, or the runtime gave it up): imports and
// whole reads say `cancelled`, as a caller retries those; information and
// thumbnails report the failure's own text.
#include <exception>
#include <optional>

#include "catalogue/command_context.hpp"
#include "fs/pool_task.hpp"
#include "support/native_error.hpp"

namespace velmar::media {

enum class JoinFailure { Cancelled, Invalid };

template <class Fn>
boost::asio::awaitable<catalogue::Answer> answer_image_step(catalogue::CommandContext& ctx, JoinFailure on_failure,
                                                            Fn fn) {
  auto unjoined = [on_failure](const char* what) {
    return on_failure == JoinFailure::Cancelled ? NativeError::cancelled() : NativeError::invalid(what);
  };
  try {
    std::optional<Result<Json, NativeError>> r = co_await on_pool(ctx, std::move(fn));
    if (!*r) co_return answer_error(r->error());
    co_return catalogue::Answer(std::move(**r));
  } catch (const std::exception& e) {
    co_return answer_error(unjoined(e.what()));
  } catch (...) {
    co_return answer_error(unjoined("Canvas image task failed"));
  }
}

}  // namespace velmar::media
