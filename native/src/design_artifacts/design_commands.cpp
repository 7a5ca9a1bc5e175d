/*
 * Answers the `design_artifact_directory` command. The handler reads the arguments, runs
 * design_step as a pool job and turns its result into an Answer; design_step authorises the owner
 * and then its resource folder, and calls inspect under that folder's lock.
 */
#include "design_artifacts/design_commands.hpp"

#include <exception>

#include "design_artifacts/design_directory.hpp"
#include "fs/authorize.hpp"
#include "fs/grant_registry.hpp"
#include "fs/path_locks.hpp"
#include "fs/pool_task.hpp"
#include "fs/resource_folder.hpp"

namespace velmar::design_artifacts {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using JsonResult = Result<Json, NativeError>;

constexpr const char* kInterrupted = "Design operation interrupted: ";

JsonResult design_step(const StateRegistry& states, const std::string& owner_path, bool create) {
  VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(states, owner_path, kDocumentRoles));
  VELMAR_TRY(auto folder, resource_files::folder(owner.path));
  // The folder may not exist yet, since inspect may be what makes it.
  VELMAR_TRY(GrantedPath covered, authorize_create_for_roles(states, folder, kDocumentRoles));
  // Serialised with every other step on this resource folder, creation included.
  VELMAR_TRY(PathLock lock, lock_path(covered.path, "Design directory is busy"));
  // The lock lives until the return, so it covers the listing as well as the creation.
  VELMAR_TRY(DesignDirectory designs, inspect(owner, create));
  return to_json(designs);
}

boost::asio::awaitable<Answer> design_artifact_directory(CommandContext& ctx, CommandArgs args) {
  if (args.calling_window() != "main") co_return answer_error(NativeError::invalid("Designs require the main app"));
  const auto owner_path = args.text("ownerPath");
  const bool create = args.boolean("create");
  // The job holds ctx by reference, so ctx must outlive it; the path and flag are copied.
  auto job = [&ctx, owner_path, create]() { return design_step(ctx.states(), owner_path, create); };
  std::string lost;
  try {
    std::optional<JsonResult> answer = co_await on_pool(ctx, std::move(job));
    // A refusal from design_step keeps its own error; only a thrown exception gets the interrupted
    // prefix.
    if (!*answer) co_return answer_error(answer->error());
    co_return Answer(std::move(**answer));
  } catch (const std::exception& e) {
    lost = e.what();
  } catch (...) {
    lost = "task failed";
  }
  co_return answer_error(NativeError::invalid(kInterrupted + lost));
}

}  // namespace

void register_design_handlers(catalogue::HandlerTable& table) {
  table.task(catalogue::CommandId::design_artifact_directory, design_artifact_directory);
}

}  // namespace velmar::design_artifacts
