/*
 * Completes a committed Project or Group deletion, or puts the folder of an uncommitted one back.
 * Both paths verify the recorded parents, reject creation journals, and compare the public place
 * with the quarantine inside the transaction folder. Completion deletes an empty quarantined
 * folder but returns one with user entries to the layout without its identity. Rollback needs
 * exactly one copy, verifies it before moving it, restores the parents' times, and then compares
 * revision, tokens and marker identity with the journal.
 */
#include "project_layout/delete_finalize.hpp"

#include <optional>

#include "fs/atomic_write.hpp"
#include "fs/path_syntax.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/create_rollback.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/parent_metadata.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;
using Kind = LifecycleTransactionKind;

namespace {

bool is_creation(Kind kind) { return kind == Kind::CreateProject || kind == Kind::CreateGroup; }

// Every kind that is not a Group kind maps to Project, creations included. The answer therefore
// does not show that the journal is a deletion, which is why both entry points test is_creation
// first.
LayoutMarkerKind marker_kind(Kind kind) {
  return kind == Kind::DeleteGroup || kind == Kind::CreateGroup ? LayoutMarkerKind::Group : LayoutMarkerKind::Project;
}

// A parent replaced by another directory of the same name fails here, before its times are written
// or a folder is moved into it.
Result<Ok, NativeError> verify_parent_identities(const LifecycleTransactionJournal& journal) {
  for (const auto& m : journal.directory_metadata)
    VELMAR_TRY_VOID(verify_directory_entry_identity(fs::path(m.path), m.identity));
  return Ok{};
}

// The folder must still be the one the deletion took: empty, same token.
// Files the user saved into it meanwhile changed both; then its marker is
// the proof left, and those files go back with it.
Result<bool, NativeError> verify_deleted_folder(const fs::path& folder, const LifecycleTransactionJournal& journal) {
  const LayoutMarkerKind kind = marker_kind(journal.kind);
  VELMAR_TRY(bool user, holds_user_entries(folder, kind));
  if (user) {
    // The answer true also tells the rollback to leave out its last comparison of the folder's
    // token, which can no longer match.
    VELMAR_TRY_VOID(verify_marker_identity(folder, kind, journal.id));
    return true;
  }
  // For a folder without user entries both proofs are required: it is an empty managed directory
  // with this identity, and its token is the one the journal recorded.
  VELMAR_TRY_VOID(inspect_empty_managed_directory(folder, kind, journal.id, true));
  VELMAR_TRY_VOID(verify_expected_token(folder, journal.expected_entry_token));
  return false;
}

}  // namespace

Result<KeptFolder, NativeError> finalize_committed_lifecycle_delete(const fs::path& root,
                                                                   const fs::path& transaction_folder,
                                                                   const LifecycleTransactionJournal& journal) {
  VELMAR_TRY_VOID(verify_parent_identities(journal));
  if (is_creation(journal.kind))
    return fail(transaction_recovery_error(transaction_folder, "a creation journal was handled as a deletion"));
  const LayoutMarkerKind kind = marker_kind(journal.kind);
  const fs::path public_path{normalized_path(journal.path)};
  const fs::path quarantine = transaction_folder / kDeletedDirectoryName;
  VELMAR_TRY(bool public_present, optional_real_directory(public_path));
  VELMAR_TRY(bool quarantined, optional_real_directory(quarantine));
  // A folder made at the old place since, without the deleted identity, is
  // someone else's: it is left as it is and does not hold the deletion up.
  bool ours_in_public = false;
  if (public_present) {
    // Passing quarantined means that an unmarked public folder is not taken for the transaction's
    // own while the real one is still in quarantine.
    VELMAR_TRY(ours_in_public, public_folder_is_transactions(root, public_path, kind, journal.id, quarantined));
  }
  // The user's files are never removed: the folder they were saved into
  // returns to its place as an ordinary folder, also when an earlier keep
  // was interrupted after the move.
  if (ours_in_public != quarantined) {
    const fs::path& folder = quarantined ? quarantine : public_path;
    VELMAR_TRY(bool user, holds_user_entries(folder, kind));
    if (user) {
      VELMAR_TRY(fs::path kept, keep_as_ordinary_folder(folder, public_path, kind, journal.id));
      // The kept folder stays as an ordinary one, so the deleted identity must not turn up in the
      // layout again.
      VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, kind, journal.id, std::nullopt));
      return KeptFolder(kept);
    }
  }
  // An empty folder of the transaction's own still at the public place contradicts the commit, so
  // it is reported and not deleted.
  if (ours_in_public)
    return fail(transaction_recovery_error(transaction_folder, std::string("the committed ") + kind_display_name(kind) +
                                                                   " deletion still has its public source directory"));
  // The layout must be free of the identity before the quarantined copy is destroyed. That copy
  // still exists at this moment, so the scan is expected not to reach it.
  VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, kind, journal.id, std::nullopt));
  // A missing quarantine is accepted, so a run repeated after the removal still succeeds.
  if (quarantined) VELMAR_TRY_VOID(remove_private_empty_managed_directory(quarantine, kind, journal.id));
  return KeptFolder();
}

Result<Ok, NativeError> rollback_uncommitted_lifecycle_delete(const fs::path& root, const fs::path& app_state_path,
                                                              const fs::path& transaction_folder,
                                                              const LifecycleTransactionJournal& journal) {
  VELMAR_TRY_VOID(verify_parent_identities(journal));
  // The folder may return only while the app state has the revision from before the deletion;
  // otherwise layout and state would disagree.
  VELMAR_TRY_VOID(check_revision(app_state_path, journal.expected_app_state_revision));
  if (is_creation(journal.kind))
    return fail(transaction_recovery_error(transaction_folder, "a creation journal was handled as a deletion"));
  const LayoutMarkerKind kind = marker_kind(journal.kind);
  const fs::path public_path{normalized_path(journal.path)};
  // The parent is needed below for flushing the rename and comparing the parent token, so a path
  // without components is refused early.
  if (path_components(public_path.native()).empty())
    return fail(migration_invalid("the deleted directory has no parent"));
  const fs::path quarantine = transaction_folder / kDeletedDirectoryName;
  VELMAR_TRY(bool public_present, optional_real_directory(public_path));
  VELMAR_TRY(bool quarantined, optional_real_directory(quarantine));
  // A public folder must be the only carrier of the identity. With the folder in quarantine, the
  // layout must show none.
  VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, kind, journal.id,
                                                  public_present ? std::optional(public_path) : std::nullopt));
  // Equal flags mean two copies or none, and neither case tells which folder to restore.
  if (public_present == quarantined)
    return fail(transaction_recovery_error(transaction_folder, std::string("the pending ") + kind_display_name(kind) +
                                                                   " deletion does not have exactly one recoverable directory"));
  bool user_entries = false;
  if (public_present) {
    // The folder already stands in its place, either because it was never moved or because an
    // earlier run moved it back. It is still verified, and the remaining steps run as usual.
    VELMAR_TRY(user_entries, verify_deleted_folder(public_path, journal));
  } else {
    VELMAR_TRY(user_entries, verify_deleted_folder(quarantine, journal));
    // The quarantined folder is verified before this rename, so a wrong one never enters the
    // layout. The rename refuses an occupied place and replaces nothing.
    VELMAR_TRY_VOID(layout_rename_noreplace(quarantine, public_path));
    // A rename changes two directories, the one that gains the entry and the one that loses it, so
    // both are flushed.
    sync_layout_folder_after_commit(public_path.parent_path(), "Rollback deleted layout directory");
    sync_layout_folder_after_commit(transaction_folder, "Restore deleted layout directory");
  }
  // The rename above has changed the parent's modification time, so the recorded times are written
  // after it and before the tokens are compared.
  VELMAR_TRY_VOID(restore_journal_directory_metadata(journal.directory_metadata));
  VELMAR_TRY_VOID(check_revision(app_state_path, journal.expected_app_state_revision));
  VELMAR_TRY_VOID(verify_expected_token(root, journal.expected_root_entry_token));
  if (journal.expected_parent_entry_token)
    VELMAR_TRY_VOID(verify_expected_token(public_path.parent_path(), *journal.expected_parent_entry_token));
  // With user entries the folder's contents differ from what the token described. The revision,
  // the other tokens and the identity are still checked.
  if (!user_entries) VELMAR_TRY_VOID(verify_expected_token(public_path, journal.expected_entry_token));
  VELMAR_TRY_VOID(verify_lifecycle_identity_paths(root, kind, journal.id, public_path));
  return Ok{};
}

}  // namespace velmar::project_layout
