/*
 * Connects the resource archive commands to the functions that do the work. Each handler reads its
 * arguments, moves them into a `body` closure and gives that to archive_task, which runs it on the
 * pool and turns its result into an answer. Inside the closure the document is first exchanged for
 * an authorized folder, and the commands that change files then take that folder's lock before
 * going further. Only the state registry is captured by reference, so it must outlive the task.
 */
#include "backup/resource_archive_commands.hpp"

#include "backup/resource_archive.hpp"
#include "backup/resource_inventory.hpp"
#include "fs/path_locks.hpp"
#include "fs/pool_task.hpp"

namespace velmar::backup {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

// A crashed task answers invalid_argument "<task> failed: <why>".
template <class Fn>
boost::asio::awaitable<Answer> archive_task(CommandContext& ctx, std::string task_name, Fn fn) {
  std::optional<std::string> crash;
  try {
    // A failure returned by `fn` arrives inside the result and is answered with its own error;
    // only an exception reaches the handlers below.
    auto result = co_await on_pool(ctx, std::move(fn));
    if (!*result) co_return answer_error(result->error());
    co_return Answer(std::move(**result));
  } catch (const std::exception& e) {
    crash = e.what();
  } catch (...) {
    crash = "task failed";
  }
  co_return answer_error(NativeError::invalid(task_name + " failed: " + *crash));
}

// Creating, removing and deleting in one folder happen one at a time.
Result<PathLock, NativeError> lock_folder(const ResourceFolder& folder) {
  // The lock is keyed by the folder's path, so work in different folders is not serialized by it.
  // The caller must keep the returned PathLock in a local variable until its work is done.
  return lock_path(folder.path, "Resources folder lock is poisoned");
}

boost::asio::awaitable<Answer> create_v1(CommandContext& ctx, CommandArgs args) {
  auto document = args.text("documentPath");
  auto paths = args.texts("paths");
  auto name = args.text("name");
  StateRegistry& states = ctx.states();
  auto body = [&states, document = std::move(document), paths = std::move(paths), name = std::move(name)]() -> JsonResult {
    VELMAR_TRY(ResourceFolder folder, authorized_folder(states, document));
    // Taken before any path is resolved, so that another create, removal or delete cannot alter
    // the folder between resolving the members and archiving them.
    VELMAR_TRY(PathLock lock, lock_folder(folder));
    // Refused before any path is resolved; 500 paths pass and 501 fail. Repeated paths count each
    // time here, although they end up as one entry.
    if (paths.size() > kMaxArchiveSources) return fail(NativeError::limit_reached("an archive holds at most 500 files"));
    std::vector<Member> sources;
    for (const std::string& path : paths) {
      // One path that does not resolve fails the whole request before create_archive is called, so
      // no archive is started with only part of the files.
      VELMAR_TRY(Member member, resolve_member(folder, path));
      sources.push_back(std::move(member));
    }
    VELMAR_TRY(ArchiveReceipt receipt, create_archive(folder, std::move(sources), name));
    return to_json(receipt);
  };
  co_return co_await archive_task(ctx, "Archive task", std::move(body));
}

boost::asio::awaitable<Answer> remove_sources_v1(CommandContext& ctx, CommandArgs args) {
  auto document = args.text("documentPath");
  std::vector<ArchivedFile> files;
  const Json& list = args.json("files");
  for (const auto& item : list) {
    // The list is parsed completely before the pool task starts. One malformed item therefore
    // refuses the command while no file has been removed yet.
    auto file = archived_file_from_json(item);
    if (!file)
      co_return catalogue::answer_error_text("invalid args `files` for command `resource_archive_remove_sources_v1`: " +
                                             file.error());
    files.push_back(std::move(*file));
  }
  StateRegistry& states = ctx.states();
  auto body = [&states, document = std::move(document), files = std::move(files)]() -> JsonResult {
    VELMAR_TRY(ResourceFolder folder, authorized_folder(states, document));
    VELMAR_TRY(PathLock lock, lock_folder(folder));
    // Files that no longer qualify are listed in the receipt as kept, so a successful answer does
    // not mean that every file is gone.
    VELMAR_TRY(RemovalReceipt receipt, remove_sources(folder, files));
    return to_json(receipt);
  };
  co_return co_await archive_task(ctx, "Archive cleanup task", std::move(body));
}

boost::asio::awaitable<Answer> delete_v1(CommandContext& ctx, CommandArgs args) {
  auto document = args.text("documentPath");
  auto archives = args.texts("archivePaths");
  StateRegistry& states = ctx.states();
  auto body = [&states, document = std::move(document), archives = std::move(archives)]() -> JsonResult {
    VELMAR_TRY(ResourceFolder folder, authorized_folder(states, document));
    VELMAR_TRY(PathLock lock, lock_folder(folder));
    // The lock also covers the removal of an emptied Archive folder, which could otherwise
    // disappear while a create in the same folder is about to write into it.
    VELMAR_TRY(auto deleted, delete_archives(folder, archives));
    return Json(deleted);
  };
  co_return co_await archive_task(ctx, "Archive deletion task", std::move(body));
}

boost::asio::awaitable<Answer> inventory_v1(CommandContext& ctx, CommandArgs args) {
  auto documents = args.texts("documentPaths");
  const bool include_files = args.boolean("includeFiles");
  // Checked before any work is queued; a list of exactly the limit is accepted.
  if (documents.size() > kMaxInventoryDocuments)
    co_return answer_error(NativeError::limit_reached("archive sizes are limited to 5000 documents"));
  StateRegistry& states = ctx.states();
  // Unlike the other bodies, this one does not call lock_folder.
  auto body = [&states, documents = std::move(documents), include_files]() -> JsonResult {
    Json out = Json::array();
    // A document that cannot be inventoried is left out, not reported.
    for (const std::string& document : documents) {
      auto folder = authorized_folder(states, document);
      if (!folder) continue;
      auto found = inventory(*folder, include_files);
      // Because of the skips the answer can be shorter than `documents`, so a position in it does
      // not identify the document. An empty request, or one where every document is skipped, gives
      // an empty array and no error.
      if (found) out.push_back(to_json(*found));
    }
    return out;
  };
  co_return co_await archive_task(ctx, "Archive inventory task", std::move(body));
}

}  // namespace

// Ties each command id to its coroutine; a new command needs its line here as well as its handler
// above.
void register_resource_archive_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::resource_archive_create_v1, create_v1);
  table.task(CommandId::resource_archive_remove_sources_v1, remove_sources_v1);
  table.task(CommandId::resource_archive_delete_v1, delete_v1);
  table.task(CommandId::resource_archive_inventory_v1, inventory_v1);
}

}  // namespace velmar::backup
