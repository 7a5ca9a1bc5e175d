// delete_project_directory_v2, delete_group_directory_v2.
#include "project_layout/gated_command.hpp"
#include "project_layout/layout_commands.hpp"
#include "project_layout/layout_delete.hpp"

namespace velmar::project_layout {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;

// Project and Group requests differ only in the key of their identity, such as "projectId" or
// "groupId". The braces fill DeleteDirectoryRequest by position, so the order here must follow its
// fields.
DeleteDirectoryRequest request_from(const CommandArgs& args, const char* id_key) {
  return {args.text(id_key), args.text("expectedRootEntryToken"), args.text("expectedEntryToken"),
          args.text("expectedAppStateRevision"), args.text("appStateText")};
}

// As a by-value parameter, args stays in the coroutine frame for as long as the awaited
// transaction may call the lambda that refers to it.
boost::asio::awaitable<Answer> delete_project_command(CommandContext& ctx, CommandArgs args,
                                                      AppStatePathFn app_state_path) {
  co_return co_await run_gated_transaction(
      ctx, args, app_state_path, "Transactional Project-directory deletion task",
      [&](const fs::path& root, const fs::path& state_path) {
        // The request is built inside the lambda, so its fields are read only when the gate runs
        // the transaction with the root and state path it supplies.
        return delete_project_directory_v2(root, request_from(args, "projectId"), state_path);
      });
}

boost::asio::awaitable<Answer> delete_group_command(CommandContext& ctx, CommandArgs args,
                                                    AppStatePathFn app_state_path) {
  co_return co_await run_gated_transaction(
      ctx, args, app_state_path, "Transactional Group-directory deletion task",
      [&](const fs::path& root, const fs::path& state_path) {
        // Unlike a Group creation, this passes no parent path or parent token from the request.
        return delete_group_directory_v2(root, request_from(args, "groupId"), state_path);
      });
}

}  // namespace

void register_layout_delete_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path) {
  // The command identifier and the coroutine must name the same kind, since the coroutine alone
  // decides which identity key is read.
  register_gated(table, catalogue::CommandId::delete_project_directory_v2, app_state_path, delete_project_command);
  register_gated(table, catalogue::CommandId::delete_group_directory_v2, app_state_path, delete_group_command);
}

}  // namespace velmar::project_layout
