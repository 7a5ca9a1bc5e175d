// delete_project_directory_v2, delete_group_directory_v2.
#include "fs/pool_task.hpp"
#include "project_layout/layout_commands.hpp"
#include "project_layout/layout_delete.hpp"

namespace velmar::project_layout {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

DeleteDirectoryRequest request_from(const CommandArgs& args, const char* id_key) {
  return {args.text(id_key), args.text("expectedRootEntryToken"), args.text("expectedEntryToken"),
          args.text("expectedAppStateRevision"), args.text("appStateText")};
}

boost::asio::awaitable<Answer> delete_project_command(CommandContext& ctx, CommandArgs args,
                                                      AppStatePathFn app_state_path) {
  co_return co_await answer_from_pool(ctx, "Transactional Project-directory deletion task", [&]() -> JsonResult {
    VELMAR_TRY(std::filesystem::path root,
               authorize_project_layout_root(ctx.states(), args.text("rootPath"), app_state_path));
    VELMAR_TRY(std::filesystem::path state_path, app_state_path());
    VELMAR_TRY(DeleteDirectoryReceipt receipt,
               delete_project_directory_v2(root, request_from(args, "projectId"), state_path));
    return to_json(receipt);
  });
}

boost::asio::awaitable<Answer> delete_group_command(CommandContext& ctx, CommandArgs args,
                                                    AppStatePathFn app_state_path) {
  co_return co_await answer_from_pool(ctx, "Transactional Group-directory deletion task", [&]() -> JsonResult {
    VELMAR_TRY(std::filesystem::path root,
               authorize_project_layout_root(ctx.states(), args.text("rootPath"), app_state_path));
    VELMAR_TRY(std::filesystem::path state_path, app_state_path());
    VELMAR_TRY(DeleteDirectoryReceipt receipt,
               delete_group_directory_v2(root, request_from(args, "groupId"), state_path));
    return to_json(receipt);
  });
}

}  // namespace

void register_layout_delete_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path) {
  table.task(CommandId::delete_project_directory_v2, [app_state_path](CommandContext& ctx, CommandArgs args) {
    return delete_project_command(ctx, std::move(args), app_state_path);
  });
  table.task(CommandId::delete_group_directory_v2, [app_state_path](CommandContext& ctx, CommandArgs args) {
    return delete_group_command(ctx, std::move(args), app_state_path);
  });
}

}  // namespace velmar::project_layout
