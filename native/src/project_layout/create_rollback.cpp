/*
 * Proves a committed Project or Group creation complete, or takes an uncommitted one back out of
 * the layout. Both paths turn the journal's kind into a marker kind, look at the public and the
 * staged directory, and compare fresh marker scans of the root with the journal's identity. The
 * rollback first settles whose folder stands at the public place, then either keeps a folder with
 * user entries or moves the empty one into staging and deletes it there. Parent times are restored
 * after that removal. The identity helpers also serve the deletion code in delete_finalize.cpp.
 */
#include "project_layout/create_rollback.hpp"

#include <algorithm>

#include "fs/atomic_write.hpp"
#include "fs/path_syntax.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/marker_scan.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/parent_metadata.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;
using Kind = LifecycleTransactionKind;

namespace {

// The marker kind a creation journal makes; none for a deletion journal.
std::optional<LayoutMarkerKind> created_kind(const LifecycleTransactionJournal& journal) {
  // Both callers turn the empty answer into a recovery error, so a deletion journal stops before a
  // directory is moved.
  switch (journal.kind) {
    case Kind::CreateProject: return LayoutMarkerKind::Project;
    case Kind::CreateGroup: return LayoutMarkerKind::Group;
    default: return std::nullopt;
  }
}


// The one folder of the creation, public or staged, when it holds the
// user's files; a state with both or neither is left to the checks below.
Result<std::optional<fs::path>, NativeError> folder_with_user_entries(const fs::path& created, bool created_present,
                                                                      const fs::path& staged, bool staged_present,
                                                                      LayoutMarkerKind kind) {
  if (created_present == staged_present) return std::optional<fs::path>();
  // Exactly one of the two exists here. With no public folder and a staged one, for example, the
  // staged folder is the one inspected.
  const fs::path& folder = created_present ? created : staged;
  VELMAR_TRY(bool user, holds_user_entries(folder, kind));
  return user ? std::optional(folder) : std::nullopt;
}

// Every folder under the root whose marker carries this kind and identity.
Result<std::vector<fs::path>, NativeError> identity_paths(const fs::path& root, LayoutMarkerKind kind,
                                                          std::string_view id) {
  // Each call scans again, so the answer includes renames and marker removals made just before it.
  // An identity found nowhere gives an empty list and not an error.
  VELMAR_TRY(MarkerScan scan, scan_unlocked(root));
  auto found = scan.identities.find({kind, std::string(id)});
  if (found == scan.identities.end()) return std::vector<fs::path>();
  return std::move(found->second);
}

}  // namespace

Result<bool, NativeError> public_folder_is_transactions(const fs::path& root, const fs::path& folder,
                                                        LayoutMarkerKind kind, std::string_view id,
                                                        bool private_copy_present) {
  VELMAR_TRY(auto folders, identity_paths(root, kind, id));
  // One match is enough here, even if another folder carries the same identity. Duplicates are
  // refused by verify_lifecycle_identity_paths.
  if (std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return same_path(f, folder); }))
    return true;
  // The transaction has a single folder that travels by rename. While the private copy exists, an
  // unmarked folder at the public place therefore cannot be that folder.
  if (private_copy_present) return false;
  return kept_without_marker(folder, kind);
}

Result<Ok, NativeError> verify_lifecycle_identity_paths(const fs::path& root, LayoutMarkerKind kind,
                                                        std::string_view id, const std::optional<fs::path>& expected) {
  VELMAR_TRY(auto folders, identity_paths(root, kind, id));
  // With /r/A expected, a scan giving only /r/A passes, while an empty list, /r/B alone, or /r/A
  // together with /r/B fails. With nothing expected, a single hit already fails.
  const bool exact = expected ? folders.size() == 1 && same_path(folders.front(), *expected) : folders.empty();
  if (!exact)
    return fail(migration_invalid("the lifecycle marker identity " + std::string(id) +
                                  " is missing, duplicated, or at an unexpected path"));
  return Ok{};
}

Result<Ok, NativeError> verify_committed_lifecycle_create(const fs::path& root, const fs::path& folder,
                                                          const LifecycleTransactionJournal& journal) {
  // Publishing renames the staged directory away, so finding it here contradicts the commit.
  VELMAR_TRY(bool staged, optional_real_directory(folder / kStagedDirectoryName));
  if (staged)
    return fail(transaction_recovery_error(folder, "a committed creation still has its private staged directory"));
  auto kind = created_kind(journal);
  if (!kind) return fail(transaction_recovery_error(folder, "a deletion journal was handled as a creation"));
  VELMAR_TRY(fs::path created, exact_input_path(journal.path));
  VELMAR_TRY(bool present, optional_real_directory(created));
  if (!present) return fail(transaction_recovery_error(folder, "the committed created directory is missing"));
  // The marker is first read in the folder itself. The scan of the whole root then shows that no
  // second folder carries the same identity.
  VELMAR_TRY_VOID(verify_marker_identity(created, *kind, journal.id));
  VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, *kind, journal.id, created));

  VELMAR_TRY(MarkerScan scan, scan_unlocked(root));
  const std::string where = display_path(created);
  // The folder's path alone does not prove a Group's placement: its scan entry must also name the
  // project the journal recorded. A Project is matched on identity and path.
  const bool placed =
      *kind == LayoutMarkerKind::Group
          ? std::any_of(scan.groups.begin(), scan.groups.end(),
                        [&](const GroupMarkerEntry& g) {
                          return g.id == journal.id && g.folder_path == where && g.project_id == journal.project_id;
                        })
          : std::any_of(scan.projects.begin(), scan.projects.end(),
                        [&](const ProjectMarkerEntry& p) { return p.id == journal.id && p.folder_path == where; });
  if (!placed)
    return fail(
        transaction_recovery_error(folder, "the committed created directory does not match its journal placement"));
  return Ok{};
}

Result<KeptFolder, NativeError> rollback_uncommitted_lifecycle_create(const fs::path& root, const fs::path& app_state_path,
                                                              const fs::path& folder,
                                                              const LifecycleTransactionJournal& journal) {
  // Every recorded parent must still be the same directory before something is moved or deleted,
  // because the times restored later belong to those directories.
  for (const auto& record : journal.directory_metadata) {
    VELMAR_TRY(fs::path parent, exact_input_path(record.path));
    VELMAR_TRY_VOID(verify_directory_entry_identity(parent, record.identity));
  }
  // Undoing is right only while the app state still has the revision from before the creation. The
  // check is repeated before each successful return, since the state could change during the work.
  VELMAR_TRY_VOID(check_revision(app_state_path, journal.expected_app_state_revision));
  auto kind = created_kind(journal);
  if (!kind) return fail(transaction_recovery_error(folder, "a deletion journal was handled as a creation"));

  VELMAR_TRY(fs::path created, exact_input_path(journal.path));
  const fs::path staged = folder / kStagedDirectoryName;
  VELMAR_TRY(bool created_present, optional_real_directory(created));
  VELMAR_TRY(bool staged_present, optional_real_directory(staged));
  if (created_present) {
    // staged_present tells the helper whether a private copy exists, which decides if an unmarked
    // public folder may still count as the transaction's own.
    VELMAR_TRY(bool ours, public_folder_is_transactions(root, created, *kind, journal.id, staged_present));
    // Someone else made this folder meanwhile, which is also what makes the
    // publishing rename refuse: it is never touched, the creation's own
    // staging goes, and the parents keep the times that folder gave them.
    if (!ours) {
      if (staged_present) VELMAR_TRY_VOID(remove_private_empty_managed_directory(staged, *kind, journal.id));
      VELMAR_TRY_VOID(check_revision(app_state_path, journal.expected_app_state_revision));
      // Once the staging is gone, no folder in the layout may carry this identity. The root and
      // parent tokens are not compared on this path.
      VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, *kind, journal.id, std::nullopt));
      return KeptFolder();
    }
  }
  // The user's files are never removed: the folder stays in the layout as an
  // ordinary one and the parents keep their new times, since they changed.
  VELMAR_TRY(auto with_user_entries,
             folder_with_user_entries(created, created_present, staged, staged_present, *kind));
  if (with_user_entries) {
    // The folder with user entries may be the public or the staged one, so both it and the public
    // place are passed on. Afterwards the identity must be gone from the scan, because a kept
    // folder no longer belongs to the transaction.
    VELMAR_TRY(fs::path kept, keep_as_ordinary_folder(*with_user_entries, created, *kind, journal.id));
    VELMAR_TRY_VOID(check_revision(app_state_path, journal.expected_app_state_revision));
    VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, *kind, journal.id, std::nullopt));
    return KeptFolder(kept);
  }
  // This runs before the first rename. If only the staged copy exists, the scan must find nothing,
  // so it is expected not to see into the private transaction folder.
  VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, *kind, journal.id,
                                                  created_present ? std::optional(created) : std::nullopt));
  if (created_present) {
    if (staged_present)
      return fail(
          transaction_recovery_error(folder, "both the created directory and its private staged directory exist"));
    VELMAR_TRY_VOID(inspect_empty_managed_directory(created, *kind, journal.id, true));
    // The folder leaves the layout in one rename and is deleted only from the private place. A run
    // interrupted in between finds just the staged copy next time and goes on with its removal.
    VELMAR_TRY_VOID(layout_rename_noreplace(created, staged));
    if (!path_components(created.native()).empty())
      sync_layout_folder_after_commit(created.parent_path(), "Rollback created layout directory");
    sync_layout_folder_after_commit(folder, "Preserve created layout rollback");
  }
  // The earlier flag is out of date, because the rename above may just have created the staged
  // directory. If neither copy exists, an earlier run already removed it and only the remaining
  // steps are repeated.
  VELMAR_TRY(bool staged_now, optional_real_directory(staged));
  if (staged_now) VELMAR_TRY_VOID(remove_private_empty_managed_directory(staged, *kind, journal.id));
  // Renaming or removing an entry changes the modification time of the directory holding it, so
  // the old times go back after the last such step.
  VELMAR_TRY_VOID(restore_journal_directory_metadata(journal.directory_metadata));

  VELMAR_TRY_VOID(check_revision(app_state_path, journal.expected_app_state_revision));
  // The tokens are compared after the times are restored, to show that the root and, if recorded,
  // the parent are again as the journal found them.
  VELMAR_TRY_VOID(verify_expected_token(root, journal.expected_root_entry_token));
  if (journal.expected_parent_entry_token) {
    if (path_components(created.native()).empty())
      return fail(migration_invalid("the created directory has no parent"));
    VELMAR_TRY_VOID(verify_expected_token(created.parent_path(), *journal.expected_parent_entry_token));
  }
  VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, *kind, journal.id, std::nullopt));
  return KeptFolder();
}

}  // namespace velmar::project_layout
