#pragma once
// What every coding command checks before its blocking part (the caller is
// the window `main`, the owner record is well formed, the state exists),
// and how a blocking part that ends abnormally is answered.
#include <memory>
#include <string>

#include "catalogue/command_context.hpp"
#include "coding/coding_state.hpp"
#include "fs/pool_answer.hpp"

namespace velmar::coding {

struct Prepared {
  RunOwner owner;
  std::shared_ptr<CodingState> state;
};

Result<Prepared, NativeError> prepare(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);

// Runs `body` on the blocking pool; a crash there is answered as a coding
// task that ended.
template <class Fn>
boost::asio::awaitable<catalogue::Answer> answer_coding_task(catalogue::CommandContext& ctx, Fn body) {
  return answer_pool_task(ctx, [](std::string failure) { return join_error(failure); }, std::move(body));
}

}  // namespace velmar::coding
