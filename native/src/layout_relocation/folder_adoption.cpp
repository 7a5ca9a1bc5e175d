/*
 * Turns an existing directory into a Group: it is renamed to the root or into a direct Project,
 * given a group marker, has its documents rewritten, and is committed by the app state write. The
 * plan is checked in full and journalled in a private transaction directory before the first
 * change. The change then fills an undo record as it goes, and on failure the app state found on
 * disk decides between finishing and rolling back. The same journal lets a later run validate and
 * settle an adoption that was interrupted. The identity captured for the folder ties these paths
 * together, so another entry at the same path is not mistaken for it.
 */
#include "layout_relocation/folder_adoption.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "fs/atomic_write.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/file_destination.hpp"
#include "layout_relocation/journal_resolution.hpp"
#include "layout_relocation/parent_rollback.hpp"
#include "layout_relocation/recovered_placement.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/journal_paths.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/transaction_files.hpp"
#include "support/utf8.hpp"
#include "support/platform_words.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

// Shared by the device comparison made while planning and by a rename that still fails with EXDEV,
// so both give the same advice.
const std::string kDifferentDisk =
    "That folder is on a different disk. Move it into the Velmar folder in the " + platform_words::kFileManager +
    " first.";

// The sentences settle_failed_adoption picks from: rolled back, rollback failed too, or app state
// ambiguous. The last two leave the recovery files in place.
const OutcomeSentences kAdoptionOutcomes{
    "Adopt Folder directory",
    "{}. The folder, documents, and app state were rolled back{}",
    "{}. Rollback also failed: {}. Private recovery files are at {}",
    "{}. App state is ambiguous, so the filesystem and private recovery files were left untouched",
};

NativeError adoption_invalid(std::string message) {
  return NativeError::invalid("Cannot turn this folder into a Folder: " + std::move(message));
}

// The folder itself does not count: with folder /v/A, /v/A/x.md is inside and /v/A is not.
bool strictly_inside(const fs::path& path, const fs::path& folder) {
  return !same_path(path, folder) && path_starts_with(path.native(), folder.native());
}

// EXDEV is what rename reports when the two paths are on different mounted filesystems.
bool is_cross_device_error(const NativeError& e) {
  return e.code == NativeError::Code::IoError && e.sys_errno == EXDEV;
}

// What stands at one of the adopted folder's places: nothing, the folder
// itself (a real folder with its recorded identity), or someone else's entry.
Result<PlaceHolder, NativeError> adopted_folder_holder(const fs::path& path, const DirectoryEntryIdentity& identity) {
  struct stat st{};
  // lstat does not follow a link, so a symbolic link at this place counts as someone else's entry
  // even when it points at the adopted folder.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return PlaceHolder::Absent;
    return fail(NativeError::io_errno("Inspect recovering layout directory", path, errno));
  }
  const DirectoryEntryIdentity here{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // The directory test comes on top of the device and inode match, so a file that was given a
  // reused inode number is not taken for the folder.
  return S_ISDIR(st.st_mode) && here == identity ? PlaceHolder::Ours : PlaceHolder::Theirs;
}

Result<dev_t, NativeError> directory_device(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect adoption volume", path, errno));
  return st.st_dev;
}

// The undo record the change fills as it goes.
struct GroupAdoptionRollback {
  // In the order they were published; rollback walks the list backwards.
  std::vector<PublishedDocumentRollback> published_documents;
  // Set once the rename has succeeded. While it is false the folder is still at its source and
  // rollback must not rename anything.
  bool moved = false;
  // Set before the marker is written, so it means that a marker may exist, whole or in part.
  bool marker_written = false;
};

// What planning worked out and checked, passed as const to the commit, settle and rollback steps
// so that they all act on the same paths and identities.
struct PlannedAdoption {
  fs::path root;
  fs::path source;
  fs::path destination;
  // Derived from the request's project id: the root, or that Project's folder as found by the
  // scan.
  fs::path parent;
  // The parent the caller believed in. It must name the same place as the derived one, both while
  // planning and again just before the move.
  fs::path expected_parent;
  // The folder's entry token before any change; a finished rollback has to bring it back to this
  // value.
  std::string source_token;
  DirectoryEntryIdentity identity;
  // Their paths name where each document will be after the move, not where it is during planning.
  std::vector<PreparedDocumentWrite> writes;
  std::vector<DirectoryRollbackMetadata> restored;  // times put back on rollback
  std::vector<DirectoryRollbackMetadata> outside;   // the source's parent outside the root: only checked
  // Set when there are documents to rewrite; empty otherwise.
  std::optional<fs::path> originals;
  fs::path transaction;
  LayoutTransactionJournal journal;
};

// The budget is shared by the whole recursion and counts the top folder too: a folder with two
// files and one empty subfolder uses 4. A directory is charged on entry to its own call, other
// entries in the loop below.
Result<Ok, NativeError> walk_adoption_tree(const fs::path& folder, std::size_t& budget) {
  if (budget == 0)
    return fail(NativeError::limit_reached("a folder turned into a Folder is limited to " +
                                           std::to_string(kAdoptionEntryLimit) + " entries"));
  --budget;
  auto names = list_layout_folder(folder, "Scan adoption source");
  if (!names) return fail(NativeError::io_message("Scan adoption source", display_path(folder), names.error().message));
  for (const auto& name : *names) {
    const fs::path entry = folder / name;
    // Tested by name before the entry is inspected, at each depth, so a marker of either kind
    // refuses the adoption whatever sort of entry carries the name.
    if (name == ".velmar-group.json" || name == ".velmar-project.json")
      return fail(adoption_invalid("it contains a Velmar Project or Folder at " + display_path(folder)));
    struct stat st{};
    // Because links are not followed, a link to a directory costs one entry and is not descended
    // into, so the walk cannot loop or leave the folder.
    if (::lstat(entry.c_str(), &st) != 0)
      return fail(NativeError::io_errno("Scan adoption source", entry, errno));
    if (S_ISDIR(st.st_mode)) {
      VELMAR_TRY_VOID(walk_adoption_tree(entry, budget));
    } else {
      if (budget == 0)
        return fail(NativeError::limit_reached("a folder turned into a Folder is limited to " +
                                               std::to_string(kAdoptionEntryLimit) + " entries"));
      --budget;
    }
  }
  return Ok{};
}

// Checks the writes while the folder is still at its source. Inputs name final paths, so each one
// is mapped back to the place where the document can be read now; nothing is written here.
Result<std::vector<PreparedDocumentWrite>, NativeError> prepare_adoption_document_writes(
    const fs::path& root, const fs::path& source, const fs::path& destination,
    const std::vector<OrganizeDocumentWriteInput>& inputs) {
  std::vector<PreparedDocumentWrite> prepared;
  for (const auto& input : inputs) {
    if (input.expected_revision.empty()) return fail(migration_invalid("a document write has no expected revision"));
    if (input.text.size() > kDocumentWriteLimit)
      return fail(NativeError::limit_reached("document writes are limited to " + std::to_string(kDocumentWriteLimit) +
                                             " bytes each"));
    VELMAR_TRY(fs::path path, exact_input_path(input.path));
    if (!strictly_inside(path, root))
      return fail(migration_invalid("document write " + display_path(path) + " is outside the Velmar root"));
    // For a document in the folder this is its place under the source; for others it is the path
    // unchanged.
    const fs::path present = adoption_pre_move_path(path, source, destination);
    if (strictly_inside(path, destination)) {
      VELMAR_TRY_VOID(ensure_real_regular_file_beneath(source, present));
    } else {
      // A path under the source would name nothing once the folder has moved, so callers have to
      // give the destination path instead.
      if (path_starts_with(path.native(), source.native()))
        return fail(migration_invalid("document write " + display_path(path) + " names the folder's old location"));
      VELMAR_TRY_VOID(ensure_real_regular_file_beneath(root, path));
    }
    if (!is_supported_markdown_path(path))
      return fail(migration_invalid("document write " + display_path(path) + " is not an exact Markdown file"));
    // A second write to one document would expect a revision that the first write had already
    // replaced.
    for (const auto& p : prepared)
      if (same_path(p.path, path))
        return fail(migration_invalid("document write " + display_path(path) + " appears more than once"));
    // The revision is read at the present place, while the entry kept below carries the final
    // path, because publishing happens after the move.
    VELMAR_TRY_VOID(check_layout_revision(present, input.expected_revision));
    prepared.push_back({std::move(path), input.expected_revision, input.text});
  }
  return prepared;
}

// Reads the entry tokens from disk, so it must run after the folder stands at its destination. The
// app state revision is computed from the text, which lets the receipt be built before that text
// is written.
Result<AdoptGroupDirectoryReceipt, NativeError> adopted_group_receipt(const fs::path& root, const fs::path& source,
                                                                      const fs::path& destination,
                                                                      std::string_view group_id,
                                                                      const std::optional<std::string>& project_id,
                                                                      std::string_view app_state_text) {
  AdoptGroupDirectoryReceipt receipt;
  VELMAR_TRY(std::string token, entry_token(destination));
  receipt.entry = {LayoutMarkerKind::Group, std::string(group_id), display_path(source), display_path(destination),
                   std::move(token), project_id};
  receipt.app_state_revision = revision_for_bytes(app_state_text);
  VELMAR_TRY(receipt.root_entry_token, entry_token(root));
  return receipt;
}

// Carries out the plan in the order move, marker, documents, app state. The app state write is the
// commit: a failure before it can be undone from the undo record, which is updated beside each
// change.
Result<AdoptGroupDirectoryReceipt, NativeError> adopt_and_commit(const FolderAdoptionRequest& r,
                                                                 const PlannedAdoption& a, GroupAdoptionRollback& undo) {
  // Planning already made these checks, but others may have changed the disk while the journal was
  // being prepared, so they are repeated right before the first change.
  VELMAR_TRY_VOID(verify_expected_path(a.parent, a.expected_parent));
  VELMAR_TRY_VOID(verify_expected_token(a.parent, r.expected_parent_entry_token));
  if (r.project_id) VELMAR_TRY_VOID(verify_marker_identity(a.parent, LayoutMarkerKind::Project, *r.project_id));
  VELMAR_TRY_VOID(verify_directory_entry_identity(a.source, a.identity));
  VELMAR_TRY_VOID(verify_expected_token(a.source, a.source_token));
  VELMAR_TRY_VOID(check_revision(r.app_state_path, r.expected_app_state_revision));
  struct stat st{};
  if (::lstat(a.destination.c_str(), &st) == 0) return fail(NativeError::already_exists(display_path(a.destination)));
  // The rename refuses an occupied destination by itself, which covers an entry that appears after
  // the test above.
  if (auto moved = layout_rename_noreplace(a.source, a.destination); !moved) {
    // Matching device numbers do not rule this out: on Linux, a rename between two bind mounts of
    // one filesystem also fails with EXDEV.
    if (is_cross_device_error(moved.error())) return fail(NativeError::invalid(kDifferentDisk));
    return fail(std::move(moved).error());
  }
  undo.moved = true;
  sync_layout_folder_after_commit(parent_of(a.source), "Adopt Folder directory");
  // When the source already sits in the target parent, as in a plain rename, one sync covers both
  // sides.
  if (!same_path(parent_of(a.source), a.parent)) sync_layout_folder_after_commit(a.parent, "Adopt Folder directory");
  // Confirms that what was moved is the folder that was checked, and not something swapped in just
  // before the rename.
  VELMAR_TRY_VOID(verify_directory_entry_identity(a.destination, a.identity));
  VELMAR_TRY(std::string marker, marker_bytes(LayoutMarkerKind::Group, r.group_id));
  // Must come before the write: if writing stops halfway, rollback still has to look for the
  // partial marker.
  undo.marker_written = true;
  VELMAR_TRY_VOID(write_new_file(a.destination / marker_file_name(LayoutMarkerKind::Group), marker,
                                 "Create adopted Folder marker"));
  VELMAR_TRY_VOID(sync_layout_folder(a.destination));
  VELMAR_TRY_VOID(verify_marker_identity(a.destination, LayoutMarkerKind::Group, r.group_id));
  if (a.originals)
    for (std::size_t i = 0; i < a.writes.size(); ++i) {
      VELMAR_TRY(auto published, publish_prepared_document(a.writes[i], *a.originals, i));
      // Recorded one by one, so a failure at the third document leaves two to undo.
      undo.published_documents.push_back(std::move(published));
    }
  // A last look at the folder and its marker before the commit, while a mismatch can still be
  // rolled back.
  VELMAR_TRY_VOID(verify_directory_entry_identity(a.destination, a.identity));
  VELMAR_TRY_VOID(verify_marker_identity(a.destination, LayoutMarkerKind::Group, r.group_id));
  // Built before the app state is written, so that a token that cannot be read fails the adoption
  // while it is still reversible.
  VELMAR_TRY(AdoptGroupDirectoryReceipt receipt,
             adopted_group_receipt(a.root, a.source, a.destination, r.group_id, r.project_id, r.app_state_text));
  // The commit point. The precondition makes the write fail if the app state changed since the
  // caller read it.
  VELMAR_TRY_VOID(atomic_write_text(r.app_state_path, r.app_state_text,
                                    WritePrecondition::match(r.expected_app_state_revision)));
  // The adoption has already succeeded, so leftover recovery files are reported in the receipt and
  // not as an error.
  if (auto leftover = cleanup_private_transaction(a.root, a.transaction))
    receipt.cleanup_pending_path = display_path(*leftover);
  return receipt;
}

// Undoes the recorded steps in reverse. Documents and marker are handled first because their
// recorded paths lie under the destination, and these stop being valid once the folder is renamed
// back.
Result<Ok, NativeError> rollback_group_adoption(const GroupAdoptionRollback& undo, std::string_view group_id,
                                                const PlannedAdoption& a) {
  for (auto it = undo.published_documents.rbegin(); it != undo.published_documents.rend(); ++it)
    VELMAR_TRY_VOID(rollback_published_document(*it));
  if (undo.marker_written) VELMAR_TRY_VOID(remove_adoption_marker(a.destination, group_id));
  if (undo.moved) {
    // The rename back must not carry off an entry that someone else put at the destination.
    VELMAR_TRY_VOID(verify_directory_entry_identity(a.destination, a.identity));
    VELMAR_TRY_VOID(layout_rename_noreplace(a.destination, a.source));
    sync_layout_folder_after_commit(parent_of(a.destination), "Roll back Folder adoption");
    sync_layout_folder_after_commit(parent_of(a.source), "Roll back Folder adoption");
  }
  // Comes after the renames and removals, since those update the modification times of the folders
  // they touch.
  VELMAR_TRY_VOID(restore_parent_rollback_metadata(a.restored));
  // A source parent outside the root is checked for identity but does not get its old times back.
  for (const auto& r : a.outside) VELMAR_TRY_VOID(verify_directory_entry_identity(r.path, r.identity));
  VELMAR_TRY_VOID(verify_directory_entry_identity(a.source, a.identity));
  // The proof that the rollback is complete: the folder has the same token as before the adoption.
  VELMAR_TRY_VOID(verify_expected_token(a.source, a.source_token));
  return Ok{};
}

// Decides by the app state on disk and not by the error, because a write can report failure after
// its content has landed. New revision: finish and return a receipt. Old revision: roll back.
// Anything else, or an unreadable file: touch nothing and keep the recovery files.
Result<AdoptGroupDirectoryReceipt, NativeError> settle_failed_adoption(const FolderAdoptionRequest& r,
                                                                      const PlannedAdoption& a,
                                                                      const GroupAdoptionRollback& undo,
                                                                      const NativeError& failure) {
  auto current = revision_for_file(r.app_state_path);
  if (!current)
    return fail(NativeError::io_message(kAdoptionOutcomes.operation, display_path(a.transaction),
                                        failure.text() + ". App state could not be read (" + current.error().text() +
                                            "), so the filesystem and private recovery files were left untouched"));
  // The commit did take effect, so the marker and documents are verified and the call succeeds
  // despite the reported failure.
  if (*current == a.journal.new_app_state_revision) {
    VELMAR_TRY_VOID(verify_marker_identity(a.destination, LayoutMarkerKind::Group, r.group_id));
    VELMAR_TRY_VOID(verify_committed_transaction_documents(a.root, a.transaction, document_view(a.journal)));
    VELMAR_TRY(AdoptGroupDirectoryReceipt receipt,
               adopted_group_receipt(a.root, a.source, a.destination, r.group_id, r.project_id, r.app_state_text));
    if (auto leftover = cleanup_private_transaction(a.root, a.transaction))
      receipt.cleanup_pending_path = display_path(*leftover);
    return receipt;
  }
  if (*current != a.journal.expected_app_state_revision) return fail(ambiguous_error(kAdoptionOutcomes, failure, a.transaction));
  // If rollback fails too, the private directory is not cleaned up: it holds the journal and any
  // saved originals that recovery needs.
  if (auto undone = rollback_group_adoption(undo, r.group_id, a); !undone)
    return fail(rollback_failed_error(kAdoptionOutcomes, failure, undone.error(), a.transaction));
  auto leftover = cleanup_private_transaction(a.root, a.transaction);
  // Nothing was moved and nothing is left behind, so the plain failure is returned without mention
  // of a rollback.
  if (!leftover && !undo.moved) return fail(failure);
  return fail(rolled_back_error(kAdoptionOutcomes, failure, leftover));
}

// Checks that need nothing but the request itself. The source token may be left out, but an empty
// one is refused, as are empty root, parent and app state values.
Result<Ok, NativeError> check_adoption_request(const FolderAdoptionRequest& r) {
  VELMAR_TRY_VOID(validate_id(r.group_id));
  VELMAR_TRY_VOID(validate_folder_name(r.folder_name, LayoutMarkerKind::Group));
  if (r.project_id) VELMAR_TRY_VOID(validate_id(*r.project_id));
  if (r.expected_root_entry_token.empty() || r.expected_parent_entry_token.empty() ||
      r.expected_app_state_revision.empty() || (r.expected_source_entry_token && r.expected_source_entry_token->empty()))
    return fail(migration_invalid("root, parent, source, and app-state revisions are required to adopt a Folder"));
  VELMAR_TRY_VOID(validate_new_app_state(r.app_state_text));
  // Settling and recovery tell a committed adoption from a pending one by comparing app state
  // revisions, which works only if old and new differ.
  return validate_distinct_app_state_transition(r.expected_app_state_revision, r.app_state_text);
}

}  // namespace

Json to_json(const AdoptGroupDirectoryReceipt& r) {
  Json out = {{"entry", to_json(r.entry)},
              {"appStateRevision", r.app_state_revision},
              {"rootEntryToken", r.root_entry_token}};
  // The key is left out when cleanup finished.
  if (r.cleanup_pending_path) out["cleanupPendingPath"] = *r.cleanup_pending_path;
  return out;
}

// Maps a path to where it was before the move. With source /h/Notes and destination /v/P/Ideas,
// /v/P/Ideas/sub/a.md skips the destination's components and becomes /h/Notes/sub/a.md. Paths not
// strictly inside the destination come back unchanged.
fs::path adoption_pre_move_path(const fs::path& path, const fs::path& source, const fs::path& destination) {
  if (!strictly_inside(path, destination)) return path;
  fs::path out = source;
  const auto all = path_components(path.native());
  for (std::size_t i = path_components(destination.native()).size(); i < all.size(); ++i) out /= std::string(all[i]);
  return out;
}

Result<Ok, NativeError> remove_adoption_marker(const fs::path& destination, std::string_view group_id) {
  const fs::path marker = destination / marker_file_name(LayoutMarkerKind::Group);
  VELMAR_TRY(bool present, optional_real_regular_file(marker));
  // No marker counts as done, so the removal can be repeated after an interrupted rollback.
  if (!present) return Ok{};
  VELMAR_TRY(std::string bytes, read_exact_marker_bytes(marker));
  VELMAR_TRY(std::string ours, marker_bytes(LayoutMarkerKind::Group, group_id));
  // A crash may have cut the write short, so any leading part of the expected bytes is accepted,
  // including an empty file. Longer or differing content belongs to someone else and is kept.
  if (bytes.size() > ours.size() || ours.compare(0, bytes.size(), bytes) != 0)
    return fail(adoption_invalid("the marker at " + display_path(marker) + " is not the one this adoption wrote"));
  VELMAR_TRY_VOID(layout_unlink(marker, 0, "Roll back adopted Folder marker"));
  sync_layout_folder_after_commit(destination, "Roll back adopted Folder marker");
  return Ok{};
}

// Returns the canonical folder, which the caller uses from then on instead of the path it was
// given. The scan supplies the known Projects and Groups; the walks up and down the tree cover
// places that a scan of the root may not list.
Result<fs::path, NativeError> verify_adoption_source(const fs::path& root, const fs::path& source, const MarkerScan& scan) {
  VELMAR_TRY_VOID(validate_absolute_path(source));
  fs::path prefix = "/";
  // Inspects each prefix in turn: for /h/u/Notes that is /h, /h/u and /h/u/Notes. A link at any
  // level is refused, since it could later be pointed elsewhere.
  for (const auto& part : path_components(source.native())) {
    prefix /= std::string(part);
    struct stat st{};
    if (::lstat(prefix.c_str(), &st) != 0) {
      if (errno == ENOENT) return fail(NativeError::not_found(display_path(source)));
      return fail(NativeError::io_errno("Inspect adoption source", prefix, errno));
    }
    if (S_ISLNK(st.st_mode))
      return fail(adoption_invalid(display_path(source) + " passes through the symbolic link " + display_path(prefix)));
  }
  std::error_code ec;
  const fs::path folder = fs::canonical(source, ec);
  if (ec) return fail(NativeError::io("Resolve adoption source", source, ec));
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(NativeError::not_found(display_path(folder)));
    return fail(NativeError::io_errno("Inspect adoption source", folder, errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail(adoption_invalid(display_path(folder) + " is not one real directory"));
  // True when the folder is the root or lies above it: with root /h/u/Velmar, /h/u is refused
  // because the root would have to move into itself.
  if (path_starts_with(root.native(), folder.native()))
    return fail(adoption_invalid("the Velmar folder or one of its parents cannot become a Folder"));
  for (const auto& p : scan.projects)
    if (paths_equal(p.folder_path, folder.native())) return fail(adoption_invalid("a Project cannot become a Folder"));
  for (const auto& g : scan.groups)
    if (path_starts_with(folder.native(), g.folder_path))
      return fail(adoption_invalid("the folder is already a Folder or inside one"));
  // Climbs from the folder's parent to the filesystem root, so a Group marker above a source
  // outside the Velmar root is found as well.
  for (fs::path ancestor = parent_of(folder);; ancestor = parent_of(ancestor)) {
    const fs::path probe = ancestor / ".velmar-group.json";
    struct stat ast{};
    if (::lstat(probe.c_str(), &ast) == 0) return fail(adoption_invalid("the folder is already a Folder or inside one"));
    // An ancestor that cannot be inspected fails the adoption; only a marker proven absent lets
    // the climb go on.
    if (errno != ENOENT) return fail(NativeError::io_errno("Inspect adoption source ancestor", ancestor, errno));
    if (!has_parent(ancestor)) break;
  }
  std::size_t budget = kAdoptionEntryLimit;
  VELMAR_TRY_VOID(walk_adoption_tree(folder, budget));
  return folder;
}

// Plans under the root lock, writes the journal, then makes the change. Nothing belonging to this
// adoption is altered until the journal is written, so earlier failures simply return.
Result<AdoptGroupDirectoryReceipt, NativeError> adopt_group_directory_v2(const FolderAdoptionRequest& r) {
  PlannedAdoption a;
  VELMAR_TRY(a.root, resolve_root(r.root));
  // Held until the function returns, so it spans planning, the change and any rollback.
  VELMAR_TRY(PathLock root_lock, lock_layout_root(a.root));
  // An interrupted earlier transaction is settled first, because it can change the tokens, markers
  // and app state that the checks below compare.
  VELMAR_TRY_VOID(recover_pending_layout_transactions_unlocked(a.root, r.app_state_path));
  VELMAR_TRY(fs::path source_given, exact_input_path(r.source_path));
  VELMAR_TRY(a.expected_parent, exact_input_path(r.expected_parent_path));
  VELMAR_TRY_VOID(check_adoption_request(r));
  VELMAR_TRY_VOID(verify_expected_token(a.root, r.expected_root_entry_token));
  VELMAR_TRY_VOID(check_revision(r.app_state_path, r.expected_app_state_revision));
  VELMAR_TRY(MarkerScan scan, scan_unlocked(a.root));
  VELMAR_TRY(a.source, verify_adoption_source(a.root, source_given, scan));
  // Compares the resolved folder, so a path that has come to mean another folder since it was
  // authorised is refused.
  if (r.authorized_source && !same_path(*r.authorized_source, a.source))
    return fail(adoption_invalid(display_path(source_given) + " no longer names the folder that was authorised"));
  // Without a token from the caller, the current one is recorded, so changes between planning and
  // the move are still noticed.
  if (r.expected_source_entry_token) {
    VELMAR_TRY(a.source_token, verify_expected_token(a.source, *r.expected_source_entry_token));
  } else {
    VELMAR_TRY(a.source_token, entry_token(a.source));
  }
  VELMAR_TRY(a.identity, capture_directory_entry_identity(a.source));
  VELMAR_TRY_VOID(ensure_identity_available(scan, LayoutMarkerKind::Group, r.group_id));
  a.parent = a.root;
  if (r.project_id) {
    VELMAR_TRY(ProjectMarkerEntry project, find_project(scan.projects, *r.project_id));
    VELMAR_TRY(a.parent, exact_input_path(project.folder_path));
    VELMAR_TRY_VOID(verify_marker_identity(a.parent, LayoutMarkerKind::Project, *r.project_id));
  }
  // A Group may stand directly in the root or directly in a Project: /v or /v/P passes as a
  // parent, /v/P/x does not.
  if (!same_path(a.expected_parent, a.root) && !same_path(parent_of(a.expected_parent), a.root))
    return fail(migration_invalid("the expected Folder destination parent is not the root or one direct Project"));
  VELMAR_TRY_VOID(verify_expected_path(a.parent, a.expected_parent));
  VELMAR_TRY_VOID(verify_expected_token(a.parent, r.expected_parent_entry_token));
  VELMAR_TRY_VOID(ensure_no_layout_name_collision(a.parent, r.folder_name, LayoutMarkerKind::Group, a.source));
  a.destination = a.parent / r.folder_name;
  struct stat st{};
  if (::lstat(a.destination.c_str(), &st) == 0) return fail(NativeError::already_exists(display_path(a.destination)));
  if (errno != ENOENT) return fail(NativeError::io_errno("Inspect Folder adoption destination", a.destination, errno));
  VELMAR_TRY(dev_t source_device, directory_device(a.source));
  VELMAR_TRY(dev_t parent_device, directory_device(a.parent));
  // Found before a journal exists, so a move that cannot be done by rename leaves nothing to clean
  // up.
  if (source_device != parent_device) return fail(NativeError::invalid(kDifferentDisk));
  if (!has_parent(a.source)) return fail(adoption_invalid("the folder has no parent directory"));
  for (const auto& p : {a.root, a.source, a.destination}) VELMAR_TRY_VOID(ensure_journalable_path(p));
  VELMAR_TRY(a.writes, prepare_adoption_document_writes(a.root, a.source, a.destination, r.document_writes));

  // Folders whose times the change may disturb. A document's folder is given by its present place,
  // because the capture happens before the move.
  std::vector<fs::path> folders{a.source, parent_of(a.source), a.parent};
  for (const auto& w : a.writes) folders.push_back(parent_of(adoption_pre_move_path(w.path, a.source, a.destination)));
  // When the source is a sibling of the root, its parent is also the root's parent, and that
  // folder is left out of the record altogether.
  std::erase_if(folders, [&](const fs::path& f) { return same_path(f, parent_of(a.root)); });
  VELMAR_TRY(auto captured, capture_parent_rollback_metadata(folders));
  for (auto& record : captured) {
    // Applies to the source's parent when it lies outside the root. The source folder itself is
    // restored even if it came from outside.
    const bool outside = same_path(record.path, parent_of(a.source)) && !path_starts_with(record.path.native(), a.root.native());
    (outside ? a.outside : a.restored).push_back(record);
  }

  VELMAR_TRY(PrivateTransactionDirectory guard, allocate_group_transaction_directory(a.root));
  a.transaction = guard.path();
  if (!a.writes.empty()) {
    VELMAR_TRY(a.originals, create_document_originals_directory(a.transaction));
  }
  LayoutTransactionJournal& j = a.journal;
  j.root_path = display_path(a.root);
  j.kind = LayoutTransactionKind::GroupAdoption;
  j.id = r.group_id;
  j.source_path = display_path(a.source);
  j.destination_path = display_path(a.destination);
  j.destination_parent_path = display_path(a.parent);
  j.expected_destination_parent_entry_token = r.expected_parent_entry_token;
  j.expected_destination_project_id = r.project_id;
  j.expected_entry_token = a.source_token;
  j.expected_app_state_revision = r.expected_app_state_revision;
  j.new_app_state_revision = revision_for_bytes(r.app_state_text);
  j.document_writes = journal_writes_of(r.document_writes);
  // Holds both groups, restored and outside; recovery sorts them again from the paths.
  VELMAR_TRY(j.directory_metadata, journal_directory_metadata(captured));
  // Must be on disk before the first rename, or a crash in the middle would leave nothing to
  // recover from.
  VELMAR_TRY_VOID(write_layout_transaction_journal(a.transaction, j));
  // From here the directory has to outlive an early return, since the journal in it is what
  // recovery reads.
  guard.disarm();

  GroupAdoptionRollback undo;
  auto adopted = adopt_and_commit(r, a, undo);
  if (adopted) return adopted;
  return settle_failed_adoption(r, a, undo, adopted.error());
}

// Checks a journal read back from disk before recovery acts on its paths. It applies the placement
// rules of a new adoption again, and refuses fields that belong to moving a file.
Result<Ok, NativeError> validate_group_adoption_journal_paths(const fs::path& root, const fs::path& tx,
                                                              const LayoutTransactionJournal& j, const fs::path& source,
                                                              const fs::path& destination) {
  if (!j.id) return fail(transaction_recovery_error(tx, "a Folder adoption journal has no identity"));
  VELMAR_TRY_VOID(validate_id(*j.id));
  if (j.expected_destination_project_id) VELMAR_TRY_VOID(validate_id(*j.expected_destination_project_id));
  if (!j.destination_parent_path) return fail(transaction_recovery_error(tx, "a Folder adoption journal has no destination parent"));
  VELMAR_TRY(fs::path parent, exact_input_path(*j.destination_parent_path));
  if (!j.expected_destination_parent_entry_token)
    return fail(transaction_recovery_error(tx, "a Folder adoption journal has no destination-parent token"));
  const std::string& token = *j.expected_destination_parent_entry_token;
  // The token must be exactly 64 lowercase hexadecimal digits; uppercase letters are refused.
  bool hex = token.size() == 64;
  for (char c : token) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!hex || j.expected_destination_group_id || j.resource_folder_identity || j.archive_direction)
    return fail(transaction_recovery_error(tx, "a Folder adoption journal contains file metadata"));
  const bool at_root = same_path(parent, root);
  // The last test ties the project id to the parent: at the root there must be none, and below it
  // there must be one.
  if (!same_path(parent_of(destination), parent) || (!at_root && !same_path(parent_of(parent), root)) ||
      at_root == j.expected_destination_project_id.has_value())
    return fail(transaction_recovery_error(tx, "a Folder adoption is not at the root or in one direct Project"));
  if (!at_root) {
    if (!is_valid_utf8(parent.filename().native()))
      return fail(transaction_recovery_error(tx, "a containing Project path is not valid UTF-8"));
    VELMAR_TRY_VOID(validate_folder_name(parent.filename().native(), LayoutMarkerKind::Project));
  }
  if (!is_valid_utf8(destination.filename().native()))
    return fail(transaction_recovery_error(tx, "a Folder adoption path is not valid UTF-8"));
  VELMAR_TRY_VOID(validate_folder_name(destination.filename().native(), LayoutMarkerKind::Group));
  // Neither path may contain the other, and the source may not contain the root; a rename between
  // such paths is impossible.
  if (!has_parent(source) || path_starts_with(root.native(), source.native()) ||
      path_starts_with(source.native(), destination.native()) || path_starts_with(destination.native(), source.native()))
    return fail(transaction_recovery_error(tx, "a Folder adoption source overlaps the root or its destination"));
  // Recovery looks up the folder's identity under the source path, so a journal without that
  // record cannot be used.
  bool identified = false;
  for (const auto& m : j.directory_metadata) identified = identified || paths_equal(m.path, source.native());
  if (!identified) return fail(transaction_recovery_error(tx, "a Folder adoption journal has no source identity"));
  return Ok{};
}

// The app state revision selects the direction. New: the adoption was committed and is merely
// verified. Old: it is undone, or the undoing is completed. With any other revision the function
// fails before touching a folder.
Result<Ok, NativeError> recover_group_adoption_transaction(const fs::path& root, const fs::path& tx,
                                                           const LayoutTransactionJournal& j,
                                                           const fs::path& app_state_path) {
  VELMAR_TRY(std::string current, revision_for_file(app_state_path));
  VELMAR_TRY(fs::path source, exact_input_path(j.source_path));
  VELMAR_TRY(fs::path destination, exact_input_path(j.destination_path));
  const std::string id = j.id.value_or("");
  if (current != j.new_app_state_revision && current != j.expected_app_state_revision)
    return fail(transaction_recovery_error(
        tx, "appstate.json matches neither the pre-transaction nor committed revision (current " + current + ")"));
  // The adopted folder is known by the identity recorded for it, so an entry
  // someone else made at either place is never taken for it.
  VELMAR_TRY(DirectoryEntryIdentity identity, journal_directory_identity_at(j.directory_metadata, source));
  VELMAR_TRY(PlaceHolder at_source, adopted_folder_holder(source, identity));
  if (current == j.new_app_state_revision) {
    VELMAR_TRY(bool at_destination, marker_directory_exists(destination, LayoutMarkerKind::Group, id));
    // Someone else's entry at the source does not matter here; the adopted folder itself still
    // being there does, as does a destination without this Group's marker.
    if (at_source == PlaceHolder::Ours || !at_destination)
      return fail(transaction_recovery_error(tx, "the committed Folder adoption does not have exactly its destination directory"));
    return verify_committed_transaction_documents(root, tx, document_view(j));
  }
  VELMAR_TRY(PlaceHolder at_destination, adopted_folder_holder(destination, identity));
  // The folder must be found at one of its two places. At neither it is lost, and at both the
  // record cannot be trusted to tell them apart, so recovery stops without changing anything.
  if ((at_source == PlaceHolder::Ours) == (at_destination == PlaceHolder::Ours))
    return fail(transaction_recovery_error(tx, "the pending Folder adoption does not have exactly one recoverable directory"));
  // Folders holding someone else's entry, or the kept folder, keep the times
  // those gave them.
  std::vector<fs::path> unrestored;
  if (at_source == PlaceHolder::Theirs) unrestored.push_back(parent_of(source));
  if (at_destination == PlaceHolder::Theirs) unrestored.push_back(parent_of(destination));
  // Someone else's entry holds the old place: the folder stays where it was
  // moved, a plain folder again.
  const bool kept = at_destination == PlaceHolder::Ours && at_source == PlaceHolder::Theirs;
  if (at_destination == PlaceHolder::Ours) {
    VELMAR_TRY_VOID(verify_directory_entry_identity(destination, identity));
    // The journal names documents by their destination paths, so they are put back before the
    // folder can move.
    VELMAR_TRY_VOID(rollback_transaction_documents(root, tx, j.document_writes));
    VELMAR_TRY_VOID(remove_adoption_marker(destination, id));
    if (kept) {
      // The parent still contains the folder it gained, so its times from before the move no
      // longer describe it.
      unrestored.push_back(parent_of(destination));
    } else {
      VELMAR_TRY_VOID(layout_rename_noreplace(destination, source));
      sync_layout_folder_after_commit(parent_of(destination), "Roll back Folder adoption");
      sync_layout_folder_after_commit(parent_of(source), "Roll back Folder adoption");
    }
  }
  // Where the folder ends up; the checks below are made against this place.
  const fs::path& folder = kept ? destination : source;
  // Rewrites a recorded path under the source when the folder was kept: with source /h/Notes and
  // destination /v/Notes, /h/Notes/sub becomes /v/Notes/sub. Otherwise paths are returned as
  // recorded.
  const auto now_at = [&](const fs::path& path) {
    return kept && path_starts_with(path.native(), source.native()) ? rebased_path(path, source, destination) : path;
  };
  VELMAR_TRY_VOID(verify_directory_entry_identity(folder, identity));
  // Also covers a folder that was found at its source, where the branch above did not run. After
  // that branch there is no marker left and this does nothing.
  VELMAR_TRY_VOID(remove_adoption_marker(folder, id));
  for (const auto& w : j.document_writes) {
    VELMAR_TRY(fs::path path, exact_input_path(w.path));
    // Each document must again have its revision from before the adoption. Journal paths are
    // already right for a kept folder and are mapped back to the source otherwise.
    VELMAR_TRY_VOID(check_layout_revision(kept ? path : adoption_pre_move_path(path, source, destination), w.expected_revision));
  }
  std::vector<JournalDirectoryMetadata> restored;
  for (const auto& m : j.directory_metadata) {
    VELMAR_TRY(fs::path path, exact_input_path(m.path));
    // The source's parent outside the root is checked for identity, and its times are left alone,
    // as in a direct rollback.
    if (same_path(path, parent_of(source)) && !path_starts_with(m.path, root.native())) {
      VELMAR_TRY_VOID(verify_directory_entry_identity(path, m.identity));
      continue;
    }
    const fs::path at = now_at(path);
    if (std::any_of(unrestored.begin(), unrestored.end(), [&](const fs::path& f) { return same_path(f, at); })) continue;
    auto record = m;
    record.path = display_path(at);
    restored.push_back(std::move(record));
  }
  // Last of the changes, because removing the marker and renaming the folder would overwrite
  // restored times.
  VELMAR_TRY_VOID(restore_journal_directory_metadata(restored));
  // Holds for a kept folder too: wherever it stands, its token must match the one from before the
  // adoption.
  VELMAR_TRY_VOID(verify_expected_token(folder, j.expected_entry_token));
  // Confirms that the app state did not change while the folders were being put back.
  return check_revision(app_state_path, j.expected_app_state_revision);
}

}  // namespace velmar::layout_relocation
