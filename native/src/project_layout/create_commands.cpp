// create_project_directory_v2, create_group_directory_v2.
#include "project_layout/gated_command.hpp"
#include "project_layout/layout_commands.hpp"
#include "project_layout/layout_create.hpp"

namespace velmar::project_layout {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;

// The coroutine takes args by value, so the request lives in its frame. The lambda below captures
// it by reference and may run at a later point of the co_await, which works because the frame
// outlives the awaited transaction.
boost::asio::awaitable<Answer> create_project_command(CommandContext& ctx, CommandArgs args,
                                                      AppStatePathFn app_state_path) {
  co_return co_await run_gated_transaction(
      ctx, args, app_state_path, "Transactional Project-directory creation task",
      [&](const fs::path& root, const fs::path& state_path) {
        // The root and the state path come from the gate, everything else from named request
        // fields. The values are matched by position, so their order has to follow the parameter
        // list of create_project_directory_v2.
        return create_project_directory_v2(root, args.text("projectId"), args.text("folderName"),
                                           args.text("expectedRootEntryToken"), state_path,
                                           args.text("expectedAppStateRevision"), args.text("appStateText"));
      });
}

boost::asio::awaitable<Answer> create_group_command(CommandContext& ctx, CommandArgs args,
                                                    AppStatePathFn app_state_path) {
  co_return co_await run_gated_transaction(
      ctx, args, app_state_path, "Transactional Group-directory creation task",
      [&](const fs::path& root, const fs::path& state_path) {
        // projectId is the one field read with opt_text, so a Group can be requested without a
        // Project. The parent's path and token are read like the other fields in both cases.
        return create_group_directory_v2(root, args.text("groupId"), args.text("folderName"),
                                         args.opt_text("projectId"), args.text("expectedRootEntryToken"),
                                         args.text("expectedParentPath"), args.text("expectedParentEntryToken"),
                                         state_path, args.text("expectedAppStateRevision"),
                                         args.text("appStateText"));
      });
}

}  // namespace

void register_layout_create_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path) {
  // Both commands receive the same app_state_path function, so they check and write against one
  // app state.
  register_gated(table, catalogue::CommandId::create_project_directory_v2, app_state_path, create_project_command);
  register_gated(table, catalogue::CommandId::create_group_directory_v2, app_state_path, create_group_command);
}

}  // namespace velmar::project_layout
