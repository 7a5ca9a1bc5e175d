/*
 * Settles an interrupted transaction by comparing its journal with what stands on disk. Both
 * public entry points first establish where the moved entry is, through recover_location, which
 * separates single files from folders. The committed path then checks the documents. The
 * uncommitted path puts the entry back, restores documents and folder metadata at the places the
 * returned RecoveredPlacement leads to, and then checks the result again. No state is kept between
 * runs other than the journal and the disk, so each step decides from what it finds there.
 */
#include "layout_relocation/journal_resolution.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/path_syntax.hpp"
#include "layout_relocation/file_relocation.hpp"
#include "layout_relocation/parent_rollback.hpp"
#include "layout_relocation/recovered_placement.hpp"
#include "layout_relocation/rename_verified.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/marker_scan.hpp"
#include "project_layout/no_link_path.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

// Answers Group for every kind but Project, so the file and adoption kinds must be turned away
// before this is called, as recover_layout_directory_location does.
LayoutMarkerKind moved_kind(const LayoutTransactionJournal& j) {
  return j.kind == LayoutTransactionKind::Project ? LayoutMarkerKind::Project : LayoutMarkerKind::Group;
}

Result<RecoveredPlacement, NativeError> recover_location(const fs::path& root, const LayoutTransactionJournal& j,
                                                         bool committed) {
  if (j.kind == LayoutTransactionKind::File) return recover_layout_file_location(root, j, committed);
  return recover_layout_directory_location(root, j, committed);
}

// What stands at one of a moved folder's places: nothing, the folder itself
// (a real folder carrying its marker), or an entry someone else made.
Result<PlaceHolder, NativeError> folder_holder(const fs::path& path, LayoutMarkerKind kind, std::string_view id) {
  // lstat does not follow a link, so a symbolic link to the right folder still counts as Theirs.
  // Only ENOENT means the place is free; any other error ends the recovery, because an unreadable
  // place must not be taken for an empty one.
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return PlaceHolder::Absent;
    return fail(NativeError::io_errno("Inspect recovering layout directory", path, errno));
  }
  if (!S_ISDIR(st.st_mode)) return PlaceHolder::Theirs;
  // The check serves as a plain yes or no here: whatever makes it fail, the folder counts as
  // Theirs and is not moved.
  return verify_marker_identity(path, kind, id) ? PlaceHolder::Ours : PlaceHolder::Theirs;
}

}  // namespace

// Stricter than folder_holder: an entry that is not a folder, or a folder with another marker, is
// an error here and not an answer.
Result<bool, NativeError> marker_directory_exists(const fs::path& path, LayoutMarkerKind kind, std::string_view id) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return fail(NativeError::io_errno("Inspect recovering layout directory", path, errno));
  }
  if (!S_ISDIR(st.st_mode))
    return fail(migration_invalid("the recovering layout path " + display_path(path) + " is not one real directory"));
  VELMAR_TRY_VOID(verify_marker_identity(path, kind, id));
  return true;
}

Result<RecoveredPlacement, NativeError> recover_layout_directory_location(const fs::path& root,
                                                                          const LayoutTransactionJournal& j,
                                                                          bool committed) {
  if (j.kind == LayoutTransactionKind::File)
    return fail(migration_invalid("a file transaction was handled as a layout directory"));
  if (j.kind == LayoutTransactionKind::GroupAdoption)
    return fail(migration_invalid("a Folder adoption was handled as a layout relocation"));
  RecoveredPlacement placement;
  // This kind has no folder to move, so the placement stays empty; the rollback later checks the
  // root itself as its entry.
  if (j.kind == LayoutTransactionKind::Adoption) return placement;
  const LayoutMarkerKind kind = moved_kind(j);
  const std::string id = j.id.value_or("");
  // The parents are checked before either place is inspected or renamed, so that the paths below
  // are not followed into replaced folders.
  VELMAR_TRY_VOID(verify_layout_relocation_parent_identities(j));
  VELMAR_TRY(fs::path source, exact_input_path(j.source_path));
  VELMAR_TRY(fs::path destination, exact_input_path(j.destination_path));
  // With equal paths both lookups would answer Ours, which the tests in the other branch refuse,
  // so this case needs its own check.
  if (same_path(source, destination)) {
    VELMAR_TRY(PlaceHolder there, folder_holder(source, kind, id));
    if (there != PlaceHolder::Ours) return fail(migration_invalid("the transaction layout directory disappeared"));
  } else {
    VELMAR_TRY(PlaceHolder at_source, folder_holder(source, kind, id));
    VELMAR_TRY(PlaceHolder at_destination, folder_holder(destination, kind, id));
    // Someone else's entry is never touched; its folder keeps the time it gave it.
    if (at_source == PlaceHolder::Theirs) placement.unrestored.push_back(parent_of(source));
    if (at_destination == PlaceHolder::Theirs) placement.unrestored.push_back(parent_of(destination));
    if (committed) {
      // An entry of someone else at the source is accepted after a commit; a second copy of the
      // folder there is not.
      if (at_destination != PlaceHolder::Ours || at_source == PlaceHolder::Ours)
        return fail(migration_invalid("the committed transaction does not have exactly its destination directory"));
    } else {
      // Exactly one place must hold the folder. Source Ours and destination Absent needs no
      // rename, and Absent with Ours is renamed back; Ours at both, or at neither, is refused
      // because nothing tells which state is right.
      if ((at_source == PlaceHolder::Ours) == (at_destination == PlaceHolder::Ours))
        return fail(migration_invalid("the pending transaction does not have exactly one recoverable layout directory"));
      if (at_destination == PlaceHolder::Ours && at_source == PlaceHolder::Theirs) {
        // The old place is taken: the folder stays where it was moved.
        placement.kept_at_destination = true;
        // The kept folder is still an entry of the destination's parent, so that parent cannot
        // return to its earlier state either.
        placement.unrestored.push_back(parent_of(destination));
      } else if (at_destination == PlaceHolder::Ours) {
        // After this rename a repeated call finds the folder at its source and skips the branch,
        // which lets the rollback call this twice.
        VELMAR_TRY_VOID(rename_verified(destination, source));
        VELMAR_TRY_VOID(verify_marker_identity(source, kind, id));
      }
    }
  }
  const fs::path& final_place = committed || placement.kept_at_destination ? destination : source;
  // The scan covers the whole root and so finds a duplicate marker outside the two journalled
  // places, which the lookups above cannot see.
  VELMAR_TRY(MarkerScan scan, scan_unlocked(root));
  auto found = scan.identities.find({kind, id});
  if (found == scan.identities.end() || found->second.size() != 1 || !same_path(found->second.front(), final_place))
    return fail(migration_invalid("the transaction marker identity is missing or duplicated"));
  return placement;
}

Result<Ok, NativeError> finish_committed_transaction(const fs::path& root, const fs::path& transaction,
                                                     const LayoutTransactionJournal& j) {
  // With committed set, a folder is only checked at its destination and not renamed.
  VELMAR_TRY_VOID(recover_location(root, j, true));
  return verify_committed_transaction_documents(root, transaction, document_view(j));
}

Result<Ok, NativeError> roll_back_uncommitted_transaction(const fs::path& root, const fs::path& transaction,
                                                          const LayoutTransactionJournal& j,
                                                          const fs::path& app_state_path) {
  VELMAR_TRY(RecoveredPlacement placement, recover_location(root, j, false));
  // The documents and folders where they stand now: beneath a kept entry,
  // at its destination.
  VELMAR_TRY(RollbackPlaces places, rollback_places(j, placement));
  // Documents come before folder metadata, because replacing files inside a folder can change the
  // folder's modification time again.
  VELMAR_TRY_VOID(rollback_transaction_documents(root, transaction, places.writes));
  VELMAR_TRY_VOID(restore_journal_directory_metadata(places.folders));
  // The rollback holds only while the app state still has its old revision; a different one means
  // the state it was based on has changed.
  VELMAR_TRY_VOID(check_revision(app_state_path, j.expected_app_state_revision));
  // Runs again as a check: the entry must still be in place after the documents and metadata were
  // restored.
  VELMAR_TRY_VOID(recover_location(root, j, false));
  VELMAR_TRY(fs::path source, exact_input_path(j.source_path));
  VELMAR_TRY(fs::path destination, exact_input_path(j.destination_path));
  if (j.kind == LayoutTransactionKind::File) {
    VELMAR_TRY(fs::path parent, exact_input_path(j.destination_parent_path.value_or("")));
    VELMAR_TRY(FileDestinationOwner owner, FileDestinationOwner::from_journal(j));
    VELMAR_TRY_VOID(verify_file_destination_parent_binding(root, destination, parent, owner));
    // The parent's token is compared only if the placement lets that parent be restored; beside
    // someone else's entry it may rightly differ.
    if (placement.restores(parent))
      VELMAR_TRY_VOID(verify_expected_token(parent, j.expected_destination_parent_entry_token.value_or("")));
  }
  // The expected token belongs to the entry where it now stands: the root for an adoption, the
  // destination for a kept folder, otherwise the source.
  const fs::path& entry = j.kind == LayoutTransactionKind::Adoption ? root
                          : placement.kept_at_destination       ? destination
                                                                : source;
  VELMAR_TRY_VOID(verify_expected_token(entry, j.expected_entry_token));
  // Each document must be back at its revision from before the transaction, at its present path,
  // which for a kept folder lies beneath the destination.
  for (const auto& w : places.writes) {
    VELMAR_TRY(fs::path path, exact_input_path(w.path));
    VELMAR_TRY_VOID(ensure_real_regular_file_beneath(root, path));
    VELMAR_TRY_VOID(check_layout_revision(path, w.expected_revision));
  }
  return Ok{};
}

}  // namespace velmar::layout_relocation
