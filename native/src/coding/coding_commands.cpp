#include "coding/coding_commands.hpp"

#include "coding/command_prelude.hpp"
#include "coding/lease.hpp"
#include "coding/reference_file.hpp"
#include "coding/selection.hpp"
#include "fs/file_dialog.hpp"
#include "fs/file_uri.hpp"

namespace velmar::coding {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

Result<std::optional<fs::path>, NativeError> pick_project(FileDialogs& dialogs) {
  auto choice = dialogs.show({FileDialogRequest::Action::ChooseFolder, kPickerTitle, "", "", {}});
  if (!choice || choice->empty()) return std::optional<fs::path>();
  const DialogSelection& picked = choice->front();
  if (picked.path) return std::optional<fs::path>(*picked.path);
  auto local = local_path_of_file_uri(picked.uri);
  if (!local) return fail(NativeError::invalid("Selected project path is invalid"));
  return std::optional<fs::path>(std::move(*local));
}

boost::asio::awaitable<Answer> coding_workspace_select(CommandContext& ctx, CommandArgs args) {
  auto prepared = prepare(ctx, args);
  if (!prepared) co_return answer_error(prepared.error());
  auto dialogs = ctx.states().try_get<FileDialogs>();
  auto rules = ctx.states().try_get<SelectionRules>();
  StateRegistry& states = ctx.states();
  auto body = [p = std::move(*prepared), dialogs, rules, &states]() -> JsonResult {
    VELMAR_TRY_VOID(p.owner.validate(states));
    if (!dialogs) return fail(NativeError::invalid("File dialogs are unavailable"));
    VELMAR_TRY(auto chosen, pick_project(*dialogs));
    if (!chosen) return Json(nullptr);
    return select(*p.state, rules ? *rules : SelectionRules{}, p.owner, *chosen);
  };
  co_return co_await answer_coding_task(ctx, std::move(body));
}

// The live workspace of this owner, searched under the registry lock.
// The registry is held only to find it (the owner is read under the stop
// lock), never while waiting for a workspace that long work holds: a stop
// waits for the registry.
std::optional<Json> live_status(CodingState& state, const RunOwner& owner) {
  WorkspaceHandle found;
  {
    std::lock_guard registry(state.registry_lock());
    for (auto& [token, handle] : state.workspaces()) {
      std::lock_guard stopping(handle->stop_lock);
      if (handle->state.owner == owner) {
        found = handle;
        break;
      }
    }
  }
  if (!found) return std::nullopt;
  std::lock_guard held(found->lock);
  return status(found->state);
}

boost::asio::awaitable<Answer> coding_workspace_status(CommandContext& ctx, CommandArgs args) {
  auto prepared = prepare(ctx, args);
  if (!prepared) co_return answer_error(prepared.error());
  StateRegistry& states = ctx.states();
  auto body = [p = std::move(*prepared), token = args.opt_text("token"), &states]() -> JsonResult {
    VELMAR_TRY_VOID(p.owner.validate(states));
    if (token) {
      VELMAR_TRY(WorkspaceHandle handle, get(*p.state, p.owner, *token));
      std::lock_guard held(handle->lock);
      return status(handle->state);
    }
    if (auto live = live_status(*p.state, p.owner)) return std::move(*live);
    VELMAR_TRY(auto reference, stored(*p.state, p.owner));
    if (!reference) return Json(nullptr);
    return remembered_status(*reference);
  };
  co_return co_await answer_coding_task(ctx, std::move(body));
}

}  // namespace

void register_coding_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::coding_workspace_select, coding_workspace_select);
  table.task(CommandId::coding_workspace_status, coding_workspace_status);
}

}  // namespace velmar::coding
