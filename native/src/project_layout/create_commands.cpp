// create_project_directory_v2, create_group_directory_v2.
#include "fs/pool_task.hpp"
#include "project_layout/layout_commands.hpp"
#include "project_layout/layout_create.hpp"

namespace velmar::project_layout {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

boost::asio::awaitable<Answer> create_project_command(CommandContext& ctx, CommandArgs args,
                                                      AppStatePathFn app_state_path) {
  co_return co_await answer_from_pool(ctx, "Transactional Project-directory creation task", [&]() -> JsonResult {
    VELMAR_TRY(std::filesystem::path root,
               authorize_project_layout_root(ctx.states(), args.text("rootPath"), app_state_path));
    VELMAR_TRY(std::filesystem::path state_path, app_state_path());
    VELMAR_TRY(CreateLayoutDirectoryReceipt receipt,
               create_project_directory_v2(root, args.text("projectId"), args.text("folderName"),
                                           args.text("expectedRootEntryToken"), state_path,
                                           args.text("expectedAppStateRevision"), args.text("appStateText")));
    return to_json(receipt);
  });
}

boost::asio::awaitable<Answer> create_group_command(CommandContext& ctx, CommandArgs args,
                                                    AppStatePathFn app_state_path) {
  co_return co_await answer_from_pool(ctx, "Transactional Group-directory creation task", [&]() -> JsonResult {
    VELMAR_TRY(std::filesystem::path root,
               authorize_project_layout_root(ctx.states(), args.text("rootPath"), app_state_path));
    VELMAR_TRY(std::filesystem::path state_path, app_state_path());
    VELMAR_TRY(CreateLayoutDirectoryReceipt receipt,
               create_group_directory_v2(root, args.text("groupId"), args.text("folderName"),
                                         args.opt_text("projectId"), args.text("expectedRootEntryToken"),
                                         args.text("expectedParentPath"), args.text("expectedParentEntryToken"),
                                         state_path, args.text("expectedAppStateRevision"),
                                         args.text("appStateText")));
    return to_json(receipt);
  });
}

}  // namespace

void register_layout_create_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path) {
  table.task(CommandId::create_project_directory_v2, [app_state_path](CommandContext& ctx, CommandArgs args) {
    return create_project_command(ctx, std::move(args), app_state_path);
  });
  table.task(CommandId::create_group_directory_v2, [app_state_path](CommandContext& ctx, CommandArgs args) {
    return create_group_command(ctx, std::move(args), app_state_path);
  });
}

}  // namespace velmar::project_layout
