// scan_project_layout_markers_v1, recover_project_layout_transactions_v1.
#include "project_layout/layout_commands.hpp"

#include <sys/stat.h>

#include "fs/pool_task.hpp"
#include "fs/revision.hpp"
#include "project_layout/marker_scan.hpp"

namespace velmar::project_layout {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

// Parameters are copied into the coroutine frame, so the path finder
// outlives the registering lambda.
boost::asio::awaitable<Answer> scan_command(CommandContext& ctx, CommandArgs args, AppStatePathFn app_state_path) {
  const auto root = args.text("rootPath");
  co_return co_await answer_from_pool(ctx, "Project-layout scan task", [&]() -> JsonResult {
    VELMAR_TRY(std::filesystem::path authorized, authorize_project_layout_root(ctx.states(), root, app_state_path));
    VELMAR_TRY(MarkerScan scan, scan_markers(authorized));
    return to_json(scan);
  });
}

boost::asio::awaitable<Answer> recover_command(CommandContext& ctx, CommandArgs args, AppStatePathFn app_state_path) {
  const auto root = args.text("rootPath");
  co_return co_await answer_from_pool(ctx, "Project-layout recovery task", [&]() -> JsonResult {
    VELMAR_TRY(std::filesystem::path authorized, authorize_project_layout_root(ctx.states(), root, app_state_path));
    struct stat st{};
    if (::lstat(authorized.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect entry", authorized, errno));
    return Json(entry_token_for_metadata(st));
  });
}

}  // namespace

void register_project_layout_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path) {
  table.task(CommandId::scan_project_layout_markers_v1, [app_state_path](CommandContext& ctx, CommandArgs args) {
    return scan_command(ctx, std::move(args), app_state_path);
  });
  table.task(CommandId::recover_project_layout_transactions_v1, [app_state_path](CommandContext& ctx, CommandArgs args) {
    return recover_command(ctx, std::move(args), app_state_path);
  });
  register_layout_create_handlers(table, app_state_path);
  register_layout_delete_handlers(table, app_state_path);
}

}  // namespace velmar::project_layout
