/*
 * Turns page commands into backup work. The long commands pack their arguments into a closure for
 * the pool, while cancelling runs on the main thread and so need not wait for them. Paths arrive
 * as plain strings and are authorized for particular roles before use; the picker registers the
 * destination that a later backup names. Before the engine starts, saved-conversation files join
 * the chosen ones and are authorized in the same way.
 */
#include "backup/backup_commands.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <set>

#include "backup/backup_control.hpp"
#include "backup/folder_usage.hpp"
#include "backup/resource_archive_commands.hpp"
#include "conversations/history_copy.hpp"
#include "fs/authorize.hpp"
#include "fs/file_dialog.hpp"
#include "fs/pickers.hpp"
#include "fs/pool_task.hpp"

namespace velmar::backup {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

// Destination and measured folder are authorized under this role alone; documents use
// kDocumentRoles.
constexpr std::array<GrantRole, 1> kBackupRoles{GrantRole::BackupDestination};

// Only ENOENT counts as missing; after any other failure, such as denied access, the path is
// treated as present. A dangling symbolic link is present too, since lstat does not follow it.
bool missing(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

boost::asio::awaitable<Answer> create_backup_v2(CommandContext& ctx, CommandArgs args) {
  auto file_paths = args.texts("filePaths");
  auto destination = args.text("destination");
  StateRegistry& states = ctx.states();
  // The strings are moved in because the closure runs on the pool; ctx and states are held by
  // reference and must outlive it.
  auto body = [&ctx, &states, file_paths = std::move(file_paths),
               destination = std::move(destination)]() -> Result<Json, NativeError> {
    VELMAR_TRY(BackupReceipt receipt,
               backup_authorized(states, file_paths, destination, [&ctx](const BackupProgress& progress) {
                 ctx.emit("backup-progress", to_json(progress), catalogue::EventTarget::all());
               }));
    return to_json(receipt);
  };
  co_return co_await answer_from_pool(ctx, "Backup task", std::move(body));
}

// Does not wait for the backup to end: the running one notices at its next check.
Answer cancel_backup_command(CommandContext&, const CommandArgs&) { return Json(cancel_backup()); }

boost::asio::awaitable<Answer> backup_folder_usage_v1(CommandContext& ctx, CommandArgs args) {
  auto path = args.text("path");
  StateRegistry& states = ctx.states();
  auto body = [&states, path = std::move(path)]() -> Result<Json, NativeError> {
    VELMAR_TRY(GrantedPath root, authorize_existing_for_roles(states, path, kBackupRoles));
    VELMAR_TRY(BackupFolderUsage usage, backup_folder_usage(root));
    return to_json(usage);
  };
  co_return co_await answer_from_pool(ctx, "Backup folder measurement task", std::move(body));
}

// The save dialog for a backup's file; the chosen path is granted for
// backups only. A dismissed dialog answers null.
boost::asio::awaitable<Answer> pick_backup_destination_grant(CommandContext& ctx, CommandArgs) {
  StateRegistry& states = ctx.states();
  auto body = [&states]() -> Result<Json, NativeError> {
    auto dialogs = states.try_get<FileDialogs>();
    if (!dialogs) return fail(NativeError::invalid("File dialogs are unavailable"));
    auto choice = dialogs->show({FileDialogRequest::Action::SaveFile, "Save Velmar backup", "Velmar Backup.zip",
                                 "ZIP archive", {"zip"}});
    if (!choice || choice->empty()) return Json(nullptr);
    // Registered before the answer goes back, so the page receives a destination that is already
    // granted.
    VELMAR_TRY(auto selection, register_native_selection(states, GrantRole::BackupDestination, choice->front()));
    return to_json(selection);
  };
  co_return co_await answer_from_pool(ctx, "Backup destination picker task", std::move(body));
}

}  // namespace

Result<BackupReceipt, NativeError> backup_authorized(const StateRegistry& states,
                                                     const std::vector<std::string>& file_paths,
                                                     const std::string& destination, ProgressSink progress) {
  // Both checks come before any path is authorized, so an empty or oversized list costs no file
  // access.
  if (file_paths.empty()) return fail(NativeError::invalid("No files were selected for backup"));
  if (file_paths.size() > kMaxBackupFiles) return fail(too_many_files());
  VELMAR_TRY(GrantedPath target, authorize_existing_or_create_for_roles(states, destination, kBackupRoles));
  std::vector<GrantedPath> work;
  for (const std::string& path : file_paths) {
    // The disk is consulted only after authorization fails: a missing file is dropped, but one
    // that exists without a grant ends the whole backup. A file dropped here never reaches the
    // engine and so is not in the receipt's skipped count.
    auto chosen = authorize_existing_for_roles(states, path, kDocumentRoles);
    if (!chosen) {
      // A file that is gone by now is simply left out.
      if (missing(path)) continue;
      return fail(chosen.error());
    }
    work.push_back(std::move(*chosen));
  }
  if (work.empty())
    return fail(NativeError::invalid("Nothing left to back up: every selected file moved or was deleted"));
  // A path chosen twice stays twice: the engine refuses it.
  std::set<fs::path> taken;
  for (const GrantedPath& file : work) taken.insert(file.path);
  // Fixed before the loop because `work` grows inside it; otherwise the added history files would
  // be searched for histories of their own. Indexing also survives the reallocation that push_back
  // can cause.
  const std::size_t chosen_count = work.size();
  for (std::size_t i = 0; i < chosen_count; ++i) {
    VELMAR_TRY(auto extras, conversations::backup_history_files(work[i]));
    for (const fs::path& extra : extras) {
      VELMAR_TRY(GrantedPath granted, authorize_existing_for_roles(states, extra, kDocumentRoles));
      // `taken` starts with the chosen paths, so a history file that was also chosen, or that two
      // documents share, is added once: A and B both naming H give A, B, H.
      if (taken.insert(granted.path).second) work.push_back(std::move(granted));
    }
  }
  // The first check counted the chosen files only; the histories can push the sum over the limit.
  if (work.size() > kMaxBackupFiles)
    return fail(NativeError::limit_reached("too many backup files including saved conversations"));
  return create_backup(work, target, std::move(progress));
}

void register_backup_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::create_backup_v2, create_backup_v2);
  table.main_thread(CommandId::cancel_backup, cancel_backup_command);
  table.task(CommandId::backup_folder_usage_v1, backup_folder_usage_v1);
  table.task(CommandId::pick_backup_destination_grant, pick_backup_destination_grant);
  register_resource_archive_handlers(table);
}

}  // namespace velmar::backup
