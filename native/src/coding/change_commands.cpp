/*
 * Answers three workspace commands: review, apply and read. Each handler prepares its context,
 * answers at once if that fails, and otherwise packs its work into a closure from locked_workspace
 * that answer_coding_task runs. The shared closure keeps the owner check, the token lookup and the
 * locking the same for all three.
 */
#include "coding/change_commands.hpp"

#include "coding/changes.hpp"
#include "coding/command_prelude.hpp"

namespace velmar::coding {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

// The blocking part of a command: the owner is checked against the disk,
// then `work` runs with the owner's workspace locked.
template <class Work>
auto locked_workspace(Prepared p, std::string token, StateRegistry& states, Work work) {
  // states is held by reference and must outlive the task; the rest is moved in, so the closure
  // does not depend on the caller's locals.
  return [p = std::move(p), token = std::move(token), work = std::move(work), &states]() -> JsonResult {
    VELMAR_TRY_VOID(p.owner.validate(states));
    VELMAR_TRY(WorkspaceHandle handle, get(*p.state, p.owner, token));
    // Held until work returns, so commands on the same workspace run one after another. handle is
    // declared first and therefore destroyed last, keeping the mutex reachable until it is
    // unlocked.
    std::lock_guard held(handle->lock);
    return work(*p.state, handle->state);
  };
}

// Each body is a named local before the co_await: temporaries with
// destructors inside a co_await expression are not destroyed reliably by
// every compiler.
boost::asio::awaitable<Answer> coding_workspace_review(CommandContext& ctx, CommandArgs args) {
  auto prepared = prepare(ctx, args);
  if (!prepared) co_return answer_error(prepared.error());
  auto body = locked_workspace(std::move(*prepared), args.text("token"), ctx.states(),
                               [](CodingState&, Workspace& ws) { return review_changes(ws); });
  co_return co_await answer_coding_task(ctx, std::move(body));
}

boost::asio::awaitable<Answer> coding_workspace_apply(CommandContext& ctx, CommandArgs args) {
  auto prepared = prepare(ctx, args);
  if (!prepared) co_return answer_error(prepared.error());
  // Unlike review and read, apply also uses the CodingState that locked_workspace hands over.
  auto body = locked_workspace(
      std::move(*prepared), args.text("token"), ctx.states(),
      [revision = args.text("revision"), paths = args.texts("paths")](CodingState& state, Workspace& ws) {
        return apply_changes(state, ws, revision, paths);
      });
  co_return co_await answer_coding_task(ctx, std::move(body));
}

boost::asio::awaitable<Answer> coding_workspace_read(CommandContext& ctx, CommandArgs args) {
  auto prepared = prepare(ctx, args);
  if (!prepared) co_return answer_error(prepared.error());
  auto body = locked_workspace(std::move(*prepared), args.text("token"), ctx.states(),
                               [path = args.text("path")](CodingState&, Workspace& ws) { return read_file(ws, path); });
  co_return co_await answer_coding_task(ctx, std::move(body));
}

}  // namespace

// Binds each command id to its coroutine; a new handler in this namespace is reached only once it
// has a line here.
void register_change_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::coding_workspace_review, coding_workspace_review);
  table.task(CommandId::coding_workspace_apply, coding_workspace_apply);
  table.task(CommandId::coding_workspace_read, coding_workspace_read);
}

}  // namespace velmar::coding
