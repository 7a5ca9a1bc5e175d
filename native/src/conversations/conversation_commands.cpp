/*
 * Answers two page commands by running blocking folder work on the pool and turning its result
 * into a JSON answer. The pooled bodies authorize the paths they were given before they reach the
 * conversation code, and the first failing step ends a body with that step's error. Registration
 * ties the two coroutines to their command ids.
 */
#include "conversations/conversation_commands.hpp"

#include "conversations/conversation_directory.hpp"
#include "conversations/history_copy.hpp"
#include "fs/authorize.hpp"
#include "fs/path_locks.hpp"
#include "fs/pool_task.hpp"
#include "fs/resource_folder.hpp"

namespace velmar::conversations {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

boost::asio::awaitable<Answer> conversation_directory(CommandContext& ctx, CommandArgs args) {
  const auto owner_path = args.text("ownerPath");
  const bool create = args.boolean("create");
  auto body = [&]() -> JsonResult {
    VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(ctx.states(), owner_path, kDocumentRoles));
    VELMAR_TRY(auto folder, resource_files::folder(owner.path));
    // A listing needs the folder covered by the grants just as a creation would.
    VELMAR_TRY(GrantedPath covered, authorize_create_for_roles(ctx.states(), folder, kDocumentRoles));
    (void)covered;
    // Held until the listing has been turned into JSON, because inspect expects its caller to hold
    // the folder's lock while it looks and creates.
    VELMAR_TRY(PathLock lock, lock_path(folder, "Conversation directory lock is poisoned"));
    VELMAR_TRY(ConversationDirectory listing, inspect(owner, create));
    return to_json(listing);
  };
  // A listing task that fails answers invalid_argument under its own
  // prefix, not the io_error of other pool tasks.
  std::string failure;
  try {
    auto r = co_await on_pool(ctx, std::move(body));
    // A refusal returned by the body keeps its own error; only a thrown failure goes on to the
    // prefix below.
    if (!*r) co_return answer_error(r->error());
    co_return Answer(std::move(**r));
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    // Something thrown that is not a std::exception has no text to show, so the page reads
    // "Inspect conversations task: task failed".
    failure = "task failed";
  }
  co_return answer_error(NativeError::invalid("Inspect conversations task: " + failure));
}

boost::asio::awaitable<Answer> duplicate_companion(CommandContext& ctx, CommandArgs args) {
  const auto source_path = args.text("sourcePath");
  const auto destination_path = args.text("destinationPath");
  co_return co_await answer_from_pool(ctx, "Duplicate conversation history", [&]() -> JsonResult {
    VELMAR_TRY(GrantedPath source, authorize_existing_for_roles(ctx.states(), source_path, kDocumentRoles));
    VELMAR_TRY(GrantedPath destination, authorize_existing_for_roles(ctx.states(), destination_path, kDocumentRoles));
    VELMAR_TRY(auto source_folder, resource_files::managed_folder(source));
    // A source without a managed folder has no history to copy, so no folder grants are asked for.
    if (source_folder) {
      VELMAR_TRY(GrantedPath granted_source, authorize_existing_for_roles(ctx.states(), *source_folder, kDocumentRoles));
      (void)granted_source;
      // The destination's folder may not exist yet, so it is authorized as a creation, while the
      // source's must already exist.
      VELMAR_TRY(auto folder, resource_files::folder(destination.path));
      VELMAR_TRY(GrantedPath granted_destination, authorize_create_for_roles(ctx.states(), folder, kDocumentRoles));
      (void)granted_destination;
    }
    VELMAR_TRY_VOID(duplicate_conversation_companion(source, destination));
    // Success is null, also when there was no history to copy.
    return Json(nullptr);
  });
}

}  // namespace

void register_conversation_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::conversation_directory, conversation_directory);
  table.task(CommandId::duplicate_conversation_companion, duplicate_companion);
}

}  // namespace velmar::conversations
