/*
 * Turns an undo log back into the layout that stood before the change. Each kind of record has a
 * helper that proves the entry on disk against the record and only then reverses it. The entry
 * point runs the helpers list by list and joins the failure texts instead of stopping at the
 * first. Once a marker or folder has been removed, a failed sync of its parent goes to stderr and
 * does not count as a failed undo.
 */
#include "layout_relocation/migration_rollback.hpp"

#include <fcntl.h>

#include <cstdio>

#include "layout_relocation/rename_verified.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/transaction_files.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

Result<Ok, NativeError> move_back(const MovedLayoutRollback& moved) {
  // Both checks look at the destination, where the folder stands now. If the token or the marker's
  // kind and id differ, the folder stays there and the error goes back to the caller.
  VELMAR_TRY_VOID(verify_expected_token(moved.destination_path, moved.entry_token));
  VELMAR_TRY_VOID(verify_marker_identity(moved.destination_path, moved.kind, moved.id));
  return rename_verified(moved.destination_path, moved.source_path);
}

void report_unsynced_undo(const char* operation, const NativeError& e) {
  std::fprintf(stderr, "Velmar: %s: committed, but its parent directory could not be synced: %s\n", operation,
               e.text().c_str());
}

Result<Ok, NativeError> remove_group_marker(const CreatedGroupMarkerRollback& created) {
  const fs::path marker = created.folder_path / marker_file_name(LayoutMarkerKind::Group);
  // A marker rewritten since it was created fails here and is left on disk.
  VELMAR_TRY_VOID(check_revision(marker, created.marker_revision));
  VELMAR_TRY_VOID(verify_marker_identity(created.folder_path, LayoutMarkerKind::Group, created.group_id));
  VELMAR_TRY_VOID(layout_unlink(marker, 0, "Rollback Group marker"));
  if (auto synced = sync_layout_folder(created.folder_path); !synced) report_unsynced_undo("Rollback Group marker", synced.error());
  return Ok{};
}

Result<Ok, NativeError> remove_created_project(const CreatedProjectRollback& created) {
  constexpr const char* kRemove = "Rollback created Project";
  const fs::path& folder = created.folder_path;
  const char* marker_name = marker_file_name(LayoutMarkerKind::Project);
  const fs::path marker = folder / marker_name;
  VELMAR_TRY_VOID(verify_marker_identity(folder, LayoutMarkerKind::Project, created.project_id));
  VELMAR_TRY_VOID(check_revision(marker, created.marker_revision));
  // One name besides the marker ends the undo before anything has been deleted.
  VELMAR_TRY(auto names, list_layout_folder(folder, "Inspect layout directory"));
  for (const auto& name : names)
    if (name != marker_name)
      return fail(migration_invalid("created Project " + display_path(folder) + " is no longer empty during rollback"));
  // The bytes must be read before the unlink, because they are what the marker is rebuilt from if
  // the folder cannot be removed.
  VELMAR_TRY(std::string kept, read_exact_marker_bytes(marker));
  VELMAR_TRY_VOID(layout_unlink(marker, 0, "Rollback created Project marker"));
  // AT_REMOVEDIR removes only an empty folder, so the marker has to go first. An entry added since
  // the listing makes this call fail instead of being deleted.
  auto removed = layout_unlink(folder, AT_REMOVEDIR, kRemove);
  if (removed) {
    if (auto synced = sync_layout_folder(folder.parent_path()); !synced) report_unsynced_undo(kRemove, synced.error());
    return Ok{};
  }
  // The folder stays: give it its marker back so it is still a valid Project.
  if (auto restored = write_new_file(marker, kept, "Restore Project marker after failed rollback"); !restored)
    return fail(NativeError::io_message(kRemove, display_path(folder),
                                        removed.error().message + "; restoring its marker also failed: " +
                                            restored.error().text()));
  return fail(NativeError::io_message(kRemove, display_path(folder), removed.error().message));
}

}  // namespace

Result<Ok, NativeError> rollback_migration(const MigrationRollback& log) {
  std::string failures;
  auto note = [&](const std::string& line) { failures += (failures.empty() ? "" : "; ") + line; };
  // Reverse order matters when a later move went into a folder moved earlier. With A moved to /r/A
  // and then B to /r/A/B, undoing A first would carry B away from its recorded destination.
  for (auto it = log.moved_directories.rbegin(); it != log.moved_directories.rend(); ++it)
    if (auto undone = move_back(*it); !undone) note("reverse Group " + it->id + ": " + undone.error().text());
  for (auto it = log.published_documents.rbegin(); it != log.published_documents.rend(); ++it)
    if (auto undone = rollback_published_document(*it); !undone)
      note("restore document " + display_path(it->path) + ": " + undone.error().text());
  for (auto it = log.created_group_markers.rbegin(); it != log.created_group_markers.rend(); ++it)
    if (auto undone = remove_group_marker(*it); !undone)
      note("remove Group marker " + it->group_id + ": " + undone.error().text());
  // Created Projects come last: a folder moved into one must have left before the check for an
  // otherwise empty folder can pass. If that move back failed, both failures are noted.
  for (auto it = log.created_projects.rbegin(); it != log.created_projects.rend(); ++it)
    if (auto undone = remove_created_project(*it); !undone)
      note("remove Project " + it->project_id + ": " + undone.error().text());
  if (failures.empty()) return Ok{};
  return fail(NativeError::io_message("Rollback Project-layout organization", std::nullopt, std::move(failures)));
}

}  // namespace velmar::layout_relocation
