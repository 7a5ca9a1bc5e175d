/*
 * Moves one document to another place beneath the root, together with its resource folder, a set
 * of document writes and a new app state, as one journalled transaction. The entry point checks
 * the request under the root's lock, gathers a plan and writes the journal before anything is
 * changed. The writes, the renames and finally the app state follow, and the app state is the
 * commit point. After a failure its revision decides whether the move is finished, undone or left
 * alone, and the recovery function puts the document and its folder on the matching side.
 */
#include "layout_relocation/file_relocation.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/atomic_write.hpp"
#include "fs/path_syntax.hpp"
#include "fs/resource_folder.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/rename_verified.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/document_writes.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/journal_paths.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

const OutcomeSentences kFileOutcomes{
    "Relocate Markdown file transaction",
    "{}. The file, document writes, and app state were rolled back",
    "{}. Rollback also failed: {}. Private recovery files remain at {}",
    "{}. App state is ambiguous, so the files and private recovery artifact were left untouched",
};

// A path is not inside itself, so the root cannot pass as a document beneath the root.
bool inside(const fs::path& path, const fs::path& folder) {
  return !same_path(path, folder) && path_starts_with(path.native(), folder.native());
}

// Keeps what follows `from` and puts it under `to`: /n/r/img/x.md taken from /n/r to /n/q/s gives
// /n/q/s/img/x.md. Components are counted, not compared, so the caller must first know that `path`
// is inside `from`.
fs::path rebased(const fs::path& path, const fs::path& from, const fs::path& to) {
  fs::path out = to;
  const auto all = path_components(path.native());
  for (std::size_t i = path_components(from.native()).size(); i < all.size(); ++i) out /= std::string(all[i]);
  return out;
}

// Everything settled before the journal, for the move and its undo.
struct PlannedFileMove {
  fs::path root;
  fs::path source;
  fs::path destination;
  fs::path parent;
  // Captured before the journal is written, to notice another folder standing at the same path
  // later.
  DirectoryEntryIdentity parent_identity;
  // Set when the source has a managed resource folder; empty means there is no folder to move.
  std::optional<DirectoryEntryIdentity> resources;
  std::vector<PreparedDocumentWrite> writes;
  // Taken before the transaction directory is made, so the recorded times are those from before
  // the move.
  std::vector<DirectoryRollbackMetadata> parents;
  // Set when there is at least one write. The move publishes the writes only if this is set.
  std::optional<fs::path> originals;
  fs::path transaction;
  LayoutTransactionJournal journal;
};

// Must run after both renames, because the resource folder is looked up from the destination and
// each write is checked at its final path. A write to the source is reported at the destination,
// one inside the old resource folder at its rebased path, and any other where it was. A revision
// that differs on disk fails the receipt.
Result<RelocateFileWithAppStateReceipt, NativeError> file_relocation_receipt(const fs::path& root,
                                                                             const fs::path& source,
                                                                             const fs::path& destination,
                                                                             const std::vector<PreparedDocumentWrite>& writes,
                                                                             std::string_view app_state_text) {
  VELMAR_TRY(auto moved_resources, resource_files::managed_folder(destination));
  RelocateFileWithAppStateReceipt receipt;
  for (const auto& w : writes) {
    fs::path final_path = w.path;
    VELMAR_TRY(fs::path source_resources, resource_files::folder(source));
    if (same_path(w.path, source)) final_path = destination;
    else if (moved_resources && inside(w.path, source_resources))
      final_path = rebased(w.path, source_resources, *moved_resources);
    std::string revision = revision_for_bytes(w.text);
    VELMAR_TRY_VOID(check_layout_revision(final_path, revision));
    receipt.document_writes.push_back({display_path(w.path), display_path(final_path), std::move(revision)});
  }
  receipt.old_path = display_path(source);
  receipt.new_path = display_path(destination);
  VELMAR_TRY(receipt.entry_token, entry_token(destination));
  receipt.app_state_revision = revision_for_bytes(app_state_text);
  VELMAR_TRY(receipt.root_entry_token, entry_token(root));
  return receipt;
}

// The identity is checked right before the rename, so a different folder that has taken the name
// is not moved. The syncs come after the rename and return nothing that is tested here, so they
// cannot turn a finished move into a failure.
Result<Ok, NativeError> move_resource_folder(const fs::path& from, const fs::path& to,
                                             const DirectoryEntryIdentity& identity, const char* operation) {
  VELMAR_TRY_VOID(verify_directory_entry_identity(from, identity));
  VELMAR_TRY_VOID(layout_rename_noreplace(from, to));
  sync_layout_folder_after_commit(parent_of(from), operation);
  sync_layout_folder_after_commit(parent_of(to), operation);
  return Ok{};
}

// Once more, right before the first change.
Result<Ok, NativeError> recheck_before_change(const FileRelocationRequest& r, const PlannedFileMove& m) {
  VELMAR_TRY_VOID(verify_expected_token(m.root, r.expected_root_entry_token));
  VELMAR_TRY_VOID(verify_expected_token(m.source, r.expected_entry_token));
  VELMAR_TRY_VOID(verify_file_destination_parent(m.root, m.destination, m.parent,
                                                 r.expected_destination_parent_entry_token, r.owner));
  VELMAR_TRY_VOID(check_revision(r.app_state_path, r.expected_app_state_revision));
  VELMAR_TRY_VOID(prepare_file_relocation_path(m.root, m.destination.native(), false));
  // A document edited since the page read it stops the move here, while its text is still
  // untouched.
  for (const auto& w : m.writes) VELMAR_TRY_VOID(check_layout_revision(w.path, w.expected_revision));
  return Ok{};
}

// The order matters: writes go to the old paths, then the document moves, then its resource
// folder, and the app state is written last. While the app state still has its old revision the
// move can be undone. An error return here leaves things as they stand, for settle_failed_move to
// sort out.
Result<RelocateFileWithAppStateReceipt, NativeError> move_and_commit(const FileRelocationRequest& r,
                                                                     const PlannedFileMove& m) {
  if (m.originals)
    for (std::size_t i = 0; i < m.writes.size(); ++i) VELMAR_TRY_VOID(publish_prepared_document(m.writes[i], *m.originals, i));
  VELMAR_TRY(bool source_written, journal_writes_source_file(m.journal));
  VELMAR_TRY_VOID(ensure_real_regular_file_beneath(m.root, m.source));
  // A rewritten source is no longer the entry the page's token was taken from, so it is recognised
  // by the revision of its new text; an unwritten one must still match the token.
  if (source_written) {
    const JournalDocumentWrite* write = nullptr;
    for (const auto& w : m.journal.document_writes)
      if (!write && same_path(fs::path(w.path), m.source)) write = &w;
    // The search above and journal_writes_source_file compare paths with different helpers, so a
    // disagreement between them ends here instead of in a null dereference.
    if (!write) return fail(migration_invalid("the relocated source write disappeared"));
    VELMAR_TRY_VOID(check_layout_revision(m.source, write->new_revision));
  } else {
    VELMAR_TRY_VOID(verify_expected_token(m.source, r.expected_entry_token));
  }
  VELMAR_TRY_VOID(prepare_file_relocation_path(m.root, m.destination.native(), false));
  // Has to come before the rename, which itself changes the parent's modification time. After the
  // rename the parent is therefore checked by identity and binding, without its token.
  VELMAR_TRY_VOID(revalidate_file_destination_parent(m.root, m.destination, m.parent,
                                                     r.expected_destination_parent_entry_token, m.parent_identity,
                                                     r.owner, m.parents));
  VELMAR_TRY_VOID(layout_rename_noreplace(m.source, m.destination));
  sync_layout_folder_after_commit(parent_of(m.source), "Relocate Markdown file");
  if (!same_path(parent_of(m.source), m.parent)) sync_layout_folder_after_commit(m.parent, "Relocate Markdown file");
  VELMAR_TRY_VOID(verify_directory_entry_identity(m.parent, m.parent_identity));
  VELMAR_TRY_VOID(verify_file_destination_parent_binding(m.root, m.destination, m.parent, r.owner));
  VELMAR_TRY(bool at_destination, optional_real_regular_file(m.destination));
  VELMAR_TRY(bool at_source, optional_real_regular_file(m.source));
  // Both places are read again: the document must be at the new one and gone from the old one.
  if (!at_destination || at_source)
    return fail(migration_invalid("the relocated Markdown file did not publish at exactly its destination"));
  // An unwritten document is expected to keep its token across the rename, which shows that the
  // entry now at the destination is the one that was checked.
  if (!source_written) VELMAR_TRY_VOID(verify_expected_token(m.destination, r.expected_entry_token));
  if (m.resources) {
    VELMAR_TRY(fs::path from, resource_files::folder(m.source));
    VELMAR_TRY(fs::path to, resource_files::folder(m.destination));
    VELMAR_TRY_VOID(move_resource_folder(from, to, *m.resources, "Relocate resource folder"));
    // Looked up through the document's new name, to show that the moved folder is found as its
    // resource folder.
    VELMAR_TRY(auto managed, resource_files::managed_folder(m.destination));
    if (!managed || !same_path(*managed, to)) return fail(migration_invalid("the moved resource folder marker changed"));
  }
  // Built before the app state is written, so a revision or token that cannot be confirmed still
  // leads to a rollback and not to an error after the commit.
  VELMAR_TRY(RelocateFileWithAppStateReceipt receipt,
             file_relocation_receipt(m.root, m.source, m.destination, m.writes, r.app_state_text));
  // The commit point. The precondition names the revision the page started from, so an app state
  // changed by someone else makes the write fail and is not overwritten.
  VELMAR_TRY_VOID(atomic_write_text(r.app_state_path, r.app_state_text,
                                    WritePrecondition::match(r.expected_app_state_revision)));
  // The move is already committed, so a transaction directory that cannot be removed is reported
  // in the receipt and not as an error.
  if (auto leftover = cleanup_private_transaction(m.root, m.transaction))
    receipt.cleanup_pending_path = display_path(*leftover);
  return receipt;
}

// The document goes back first, because the writes are recorded under the old paths. Then the old
// texts return, and folder times are restored last, since putting entries back changes them. The
// checks at the end compare the result with what the request expected, so a partial undo is
// reported as a failed rollback.
Result<Ok, NativeError> roll_back(const FileRelocationRequest& r, const PlannedFileMove& m) {
  VELMAR_TRY(RecoveredPlacement placement, recover_layout_file_location(m.root, m.journal, false));
  // Someone else's entry took the document's old place meanwhile: that is
  // the recovery pass's to settle, which keeps the document where it is.
  if (placement.kept_at_destination)
    return fail(migration_invalid("the document's old place was taken meanwhile, so it stays where it was moved"));
  VELMAR_TRY(RollbackPlaces places, rollback_places(m.journal, placement));
  VELMAR_TRY_VOID(rollback_transaction_documents(m.root, m.transaction, places.writes));
  VELMAR_TRY_VOID(restore_journal_directory_metadata(places.folders));
  VELMAR_TRY_VOID(check_revision(r.app_state_path, r.expected_app_state_revision));
  // The root's token is compared just when the placement lets the root's time be restored; with
  // someone else's entry left in it, the old token could not be expected to match.
  if (placement.restores(m.root)) VELMAR_TRY_VOID(verify_expected_token(m.root, r.expected_root_entry_token));
  VELMAR_TRY_VOID(verify_expected_token(m.source, r.expected_entry_token));
  for (const auto& w : m.writes) VELMAR_TRY_VOID(check_layout_revision(w.path, w.expected_revision));
  return Ok{};
}

// The move failed with `failure` once the journal existed: the current app
// state says whether it committed.
Result<RelocateFileWithAppStateReceipt, NativeError> settle_failed_move(const FileRelocationRequest& r,
                                                                        const PlannedFileMove& m,
                                                                        const NativeError& failure) {
  auto current = revision_for_file(r.app_state_path);
  if (!current)
    // Without the app state nothing can be decided; the cause stays in view.
    return fail(NativeError::io_message(kFileOutcomes.operation, display_path(m.transaction),
                                        failure.text() + ". App state could not be read (" + current.error().text() +
                                            "), so the files and private recovery artifact were left untouched"));
  // An error does not prove that nothing was committed, as the app state may have been replaced
  // before the failure was reported. With expected revision r1 and new revision r2, finding r2
  // finishes the move, r1 undoes it, and r3 touches nothing. This needs r1 and r2 to differ, which
  // the entry point checks.
  if (*current == m.journal.new_app_state_revision) {
    // A failure in this branch is returned without a rollback and before the cleanup, so the
    // journal remains for a later recovery.
    VELMAR_TRY_VOID(recover_layout_file_location(m.root, m.journal, true));
    VELMAR_TRY_VOID(verify_committed_transaction_documents(m.root, m.transaction, document_view(m.journal)));
    VELMAR_TRY(RelocateFileWithAppStateReceipt receipt,
               file_relocation_receipt(m.root, m.source, m.destination, m.writes, r.app_state_text));
    if (auto leftover = cleanup_private_transaction(m.root, m.transaction))
      receipt.cleanup_pending_path = display_path(*leftover);
    return receipt;
  }
  if (*current == m.journal.expected_app_state_revision) {
    // When the undo fails the transaction directory is kept, since it holds the original texts; it
    // is cleaned up just after an undo that succeeded.
    if (auto undone = roll_back(r, m); !undone)
      return fail(rollback_failed_error(kFileOutcomes, failure, undone.error(), m.transaction));
    return fail(rolled_back_error(kFileOutcomes, failure, cleanup_private_transaction(m.root, m.transaction)));
  }
  // The app state has neither revision, so someone else wrote it, and neither finishing nor
  // undoing could be matched to it.
  return fail(ambiguous_error(kFileOutcomes, failure, m.transaction));
}

}  // namespace

Json to_json(const RelocateFileWithAppStateReceipt& r) {
  Json out = {{"oldPath", r.old_path},
              {"newPath", r.new_path},
              {"entryToken", r.entry_token},
              {"appStateRevision", r.app_state_revision},
              {"rootEntryToken", r.root_entry_token},
              {"documentWrites", to_json(r.document_writes)}};
  // The key is left out, not set to null, when nothing remains to be cleaned up.
  if (r.cleanup_pending_path) out["cleanupPendingPath"] = *r.cleanup_pending_path;
  return out;
}

// With `existing` true the path must hold a real regular file; with false its parent must be valid
// and the name free. Both need a Markdown or locked document strictly beneath the root, so the two
// ends of a move obey the same rule.
Result<fs::path, NativeError> prepare_file_relocation_path(const fs::path& root, std::string_view text, bool existing) {
  VELMAR_TRY(fs::path path, exact_input_path(text));
  if (!inside(path, root))
    return fail(NativeError::unsupported("Transactional file relocation supports only files already beneath this exact "
                                         "Velmar root; " + display_path(path) + " was left untouched"));
  if (!is_relocatable_document_path(path))
    return fail(migration_invalid("file relocation path " + display_path(path) +
                                  " must be Markdown beneath the exact Velmar root"));
  if (existing) {
    VELMAR_TRY_VOID(ensure_real_regular_file_beneath(root, path));
    return path;
  }
  VELMAR_TRY_VOID(validate_real_document_parent(root, path));
  struct stat st{};
  // lstat also finds a dangling symbolic link, so a name held by one counts as taken. Any error
  // but ENOENT is returned, because it does not show that the name is free.
  if (::lstat(path.c_str(), &st) == 0) return fail(NativeError::already_exists(display_path(path)));
  if (errno != ENOENT) return fail(NativeError::io_errno("Inspect file relocation destination", path, errno));
  return path;
}

// Tells callers whether the document's token can still be relied on: once a write covers the
// source, its new revision has to be accepted too. The loop does not stop at a match, so one
// malformed path in the journal fails the whole call.
Result<bool, NativeError> journal_writes_source_file(const LayoutTransactionJournal& journal) {
  bool found = false;
  for (const auto& w : journal.document_writes) {
    VELMAR_TRY(fs::path path, exact_input_path(w.path));
    found = found || paths_equal(path.native(), journal.source_path);
  }
  return found;
}

namespace {

// What stands at one of the document's two places: nothing, a regular file,
// or an entry of another kind, which is someone else's.
Result<PlaceHolder, NativeError> document_place(const fs::path& path) {
  // Unlike optional_real_regular_file, an entry of another kind is an answer here and not an
  // error, so recovery can work around it. Ours is provisional: it means a regular file with one
  // link, and is_moved_document settles the matter when both places have one.
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return PlaceHolder::Absent;
    return fail(NativeError::io_errno("Inspect layout file transaction entry", path, errno));
  }
  if (!S_ISREG(st.st_mode)) return PlaceHolder::Theirs;
  if (st.st_nlink != 1) return fail(migration_invalid("file transaction path " + display_path(path) + " is hard-linked"));
  return PlaceHolder::Ours;
}

// Whether the regular file at `path` is the moved document: its journalled
// token, or the bytes a write to it gave it.
Result<bool, NativeError> is_moved_document(const fs::path& path, const LayoutTransactionJournal& j) {
  VELMAR_TRY(std::string token, entry_token(path));
  if (token == j.expected_entry_token) return true;
  // Writes are journalled under the source path, so that is the path compared even when the file
  // being tested stands at the destination.
  for (const auto& w : j.document_writes)
    if (same_path(fs::path(w.path), fs::path(j.source_path))) {
      VELMAR_TRY(auto revision, layout_file_revision_if_exists(path));
      if (revision == w.new_revision) return true;
    }
  return false;
}

// The resource folder's place: its journalled identity is ours.
Result<PlaceHolder, NativeError> resource_place(const fs::path& path, const DirectoryEntryIdentity& identity) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return PlaceHolder::Absent;
    return fail(NativeError::io_errno("Inspect resource folder", path, errno));
  }
  // A symbolic link to the folder is not a directory to lstat, so it counts as someone else's, as
  // does a different directory under the same name.
  if (!S_ISDIR(st.st_mode)) return PlaceHolder::Theirs;
  VELMAR_TRY(DirectoryEntryIdentity there, capture_directory_entry_identity(path));
  return there == identity ? PlaceHolder::Ours : PlaceHolder::Theirs;
}

}  // namespace

// Puts the document and its resource folder on one side: the destination when `committed`,
// otherwise the source, unless someone else's entry prevents it. It first checks the journalled
// parents, then classifies what stands at each place, then settles the document, and the folder
// last. What already stands on its proper side is not renamed, so a run that was cut short between
// the two renames can be repeated. The returned placement says what stayed at the destination and
// which folders keep their present times.
Result<RecoveredPlacement, NativeError> recover_layout_file_location(const fs::path& root,
                                                                     const LayoutTransactionJournal& j,
                                                                     bool committed) {
  if (j.kind != LayoutTransactionKind::File)
    return fail(migration_invalid("a layout directory transaction was handled as a file"));
  VELMAR_TRY_VOID(verify_layout_relocation_parent_identities(j));
  if (!j.destination_parent_path) return fail(migration_invalid("a file journal has no destination parent"));
  VELMAR_TRY(fs::path parent, exact_input_path(*j.destination_parent_path));
  VELMAR_TRY(fs::path source, exact_input_path(j.source_path));
  VELMAR_TRY(fs::path destination, exact_input_path(j.destination_path));
  VELMAR_TRY(DirectoryEntryIdentity parent_identity, journal_directory_identity_at(j.directory_metadata, parent));
  VELMAR_TRY_VOID(verify_directory_entry_identity(parent, parent_identity));
  VELMAR_TRY(FileDestinationOwner owner, FileDestinationOwner::from_journal(j));
  VELMAR_TRY_VOID(verify_file_destination_parent_binding(root, destination, parent, owner));
  VELMAR_TRY_VOID(validate_real_document_parent(root, source));
  VELMAR_TRY_VOID(validate_real_document_parent(root, destination));
  VELMAR_TRY(PlaceHolder at_source, document_place(source));
  VELMAR_TRY(PlaceHolder at_destination, document_place(destination));
  // With a file at both places, the one that is not the moved document is
  // someone else's.
  if (at_source == PlaceHolder::Ours && at_destination == PlaceHolder::Ours) {
    VELMAR_TRY(bool source_moved, is_moved_document(source, j));
    VELMAR_TRY(bool destination_moved, is_moved_document(destination, j));
    // If exactly one file is recognised, the other becomes Theirs: a new a.md made at the old path
    // after the move does not hide the moved one. If both or neither are recognised, both remain
    // Ours, and the checks below refuse to choose.
    if (source_moved != destination_moved) (source_moved ? at_destination : at_source) = PlaceHolder::Theirs;
  }
  VELMAR_TRY(bool source_written, journal_writes_source_file(j));
  std::optional<fs::path> source_side, destination_side;
  PlaceHolder resources_at_source = PlaceHolder::Absent, resources_at_destination = PlaceHolder::Absent;
  if (j.resource_folder_identity) {
    VELMAR_TRY(source_side, resource_files::folder(source));
    VELMAR_TRY(destination_side, resource_files::folder(destination));
    VELMAR_TRY(resources_at_source, resource_place(*source_side, *j.resource_folder_identity));
    VELMAR_TRY(resources_at_destination, resource_place(*destination_side, *j.resource_folder_identity));
  }
  RecoveredPlacement placement;
  // Someone else's entry is never touched; its folder keeps the time it gave it.
  for (const auto& [holder, place] : {std::pair{at_source, source}, std::pair{at_destination, destination}})
    if (holder == PlaceHolder::Theirs) placement.unrestored.push_back(parent_of(place));
  // The sides are set just when the journal has a resource folder identity, and without one both
  // holders are Absent, so an empty optional is not dereferenced here.
  if (resources_at_source == PlaceHolder::Theirs) placement.unrestored.push_back(parent_of(*source_side));
  if (resources_at_destination == PlaceHolder::Theirs) placement.unrestored.push_back(parent_of(*destination_side));
  if (committed) {
    // Someone else's entry at the old path is accepted after a commit, since the document has left
    // it; a file still counted as Ours there is not.
    if (at_destination != PlaceHolder::Ours || at_source == PlaceHolder::Ours)
      return fail(migration_invalid("the committed file transaction does not have exactly its destination file"));
    if (!source_written) VELMAR_TRY_VOID(verify_expected_token(destination, j.expected_entry_token));
    VELMAR_TRY_VOID(verify_directory_entry_identity(parent, parent_identity));
    VELMAR_TRY_VOID(verify_file_destination_parent_binding(root, destination, parent, owner));
  } else {
    // The old place taken by someone else's entry keeps the document, and its
    // resource folder, on the destination side: where they were moved, or,
    // for a document set aside while its rewrite was published, where it was
    // going.
    const bool forward_possible = at_destination == PlaceHolder::Ours ||
                                  (at_destination == PlaceHolder::Absent && source_written);
    // Two cases keep the document forward. In the first its old place is taken. In the second the
    // old place is free, but the resource folder has moved and someone else's entry stands where
    // it was; taking the document back would part the two. If the old place is taken and the
    // destination is empty with no write to the source, the result is false and the checks below
    // report that no file can be recovered.
    placement.kept_at_destination =
        at_source == PlaceHolder::Theirs ? forward_possible
                                         : at_source == PlaceHolder::Absent && at_destination == PlaceHolder::Ours &&
                                               resources_at_destination == PlaceHolder::Ours &&
                                               resources_at_source == PlaceHolder::Theirs;
    const auto not_one = [] {
      return migration_invalid("the pending file transaction does not have exactly one recoverable file");
    };
    if (placement.kept_at_destination) {
      placement.unrestored.push_back(parent_of(source));
      placement.unrestored.push_back(parent_of(destination));
    } else {
      if (at_source == PlaceHolder::Ours && at_destination == PlaceHolder::Ours) return fail(not_one());
      // When neither place has the document, that is accepted if a write covers the source:
      // roll_back restores the texts from the transaction directory next. Without such a write
      // there is nothing to bring it back from.
      if (at_destination == PlaceHolder::Ours) VELMAR_TRY_VOID(rename_verified(destination, source));
      else if (at_source != PlaceHolder::Ours && !source_written) return fail(not_one());
      VELMAR_TRY(PlaceHolder back, document_place(source));
      VELMAR_TRY(PlaceHolder now_at_destination, document_place(destination));
      // document_place calls any regular file with one link Ours, including one already judged to
      // be someone else's, so the earlier verdict is needed to keep that file from failing the
      // undo.
      const bool still_there = now_at_destination == PlaceHolder::Ours && at_destination != PlaceHolder::Theirs;
      if (still_there || (back != PlaceHolder::Ours && !source_written))
        return fail(migration_invalid("the pending file transaction source could not be restored"));
    }
  }
  if (!j.resource_folder_identity) return placement;
  const bool forward = committed || placement.kept_at_destination;
  // From here `target` is where the folder belongs and `other` is where it may still be, so
  // finishing and undoing share the same steps.
  const fs::path& target = forward ? *destination_side : *source_side;
  const fs::path& other = forward ? *source_side : *destination_side;
  const PlaceHolder at_target = forward ? resources_at_destination : resources_at_source;
  const PlaceHolder at_other = forward ? resources_at_source : resources_at_destination;
  if (at_target == PlaceHolder::Ours && at_other == PlaceHolder::Ours)
    return fail(migration_invalid("resource folder recovery found both locations"));
  // The folder is at neither place under its journalled identity, so there is nothing that may be
  // moved. Past this line exactly one of the two is Ours.
  if (at_target != PlaceHolder::Ours && at_other != PlaceHolder::Ours)
    return fail(migration_invalid("resource folder recovery marker changed"));
  if (at_target == PlaceHolder::Theirs) {
    if (committed) return fail(migration_invalid("resource folder recovery found both locations"));
    // Someone else's folder stands where the resource folder belongs: it
    // stays apart from its document, where it is.
    placement.resources_at_destination = !forward;
    placement.unrestored.push_back(parent_of(other));
    return placement;
  }
  // When the target is already Ours there is nothing to rename, and the checks below still run.
  if (at_target == PlaceHolder::Absent)
    VELMAR_TRY_VOID(move_resource_folder(other, target, *j.resource_folder_identity, "Recover resource folder"));
  placement.resources_at_destination = forward;
  VELMAR_TRY_VOID(verify_directory_entry_identity(target, *j.resource_folder_identity));
  VELMAR_TRY(auto managed, resource_files::managed_folder(forward ? destination : source));
  if (!managed || !same_path(*managed, target)) return fail(migration_invalid("resource folder recovery marker changed"));
  return placement;
}

// The lock is held until this function returns, so it covers the checks, the move and any
// settling. Each check up to the journal returns without having touched the documents named in
// this request, apart from what recovery of an earlier transaction does.
Result<RelocateFileWithAppStateReceipt, NativeError> relocate_file_with_app_state_v1(const FileRelocationRequest& r) {
  PlannedFileMove m;
  VELMAR_TRY(m.root, resolve_root(r.root));
  VELMAR_TRY(PathLock root_lock, lock_layout_root(m.root));
  // Has to come before the tokens and revisions are compared, because finishing or undoing an
  // earlier transaction can change the entries they describe.
  VELMAR_TRY_VOID(recover_pending_layout_transactions_unlocked(m.root, r.app_state_path));
  // An empty value is refused outright, so that a missing token or revision cannot reach the
  // comparisons below.
  if (r.expected_root_entry_token.empty() || r.expected_entry_token.empty() ||
      r.expected_destination_parent_entry_token.empty() || r.expected_app_state_revision.empty())
    return fail(migration_invalid("root, file, and app-state revisions are required for file relocation"));
  VELMAR_TRY_VOID(validate_new_app_state(r.app_state_text));
  // settle_failed_move tells a committed move from an uncommitted one by these two revisions, so
  // they must not be equal.
  VELMAR_TRY_VOID(validate_distinct_app_state_transition(r.expected_app_state_revision, r.app_state_text));
  VELMAR_TRY_VOID(verify_expected_token(m.root, r.expected_root_entry_token));
  VELMAR_TRY_VOID(check_revision(r.app_state_path, r.expected_app_state_revision));
  VELMAR_TRY(m.source, prepare_file_relocation_path(m.root, r.source_path, true));
  {
    VELMAR_TRY(fs::path asked, exact_input_path(r.destination_path));
    // Tested before the destination is prepared, since the source exists and would otherwise be
    // reported as a name already taken.
    if (same_path(asked, m.source)) return fail(migration_invalid("a file relocation source and destination must differ"));
  }
  VELMAR_TRY(m.destination, prepare_file_relocation_path(m.root, r.destination_path, false));
  VELMAR_TRY_VOID(verify_file_source_binding(m.root, m.source, r.owner));
  VELMAR_TRY(auto managed, resource_files::managed_folder(m.source));
  if (managed) {
    VELMAR_TRY(m.resources, capture_directory_entry_identity(*managed));
    VELMAR_TRY(fs::path taken, resource_files::folder(m.destination));
    struct stat st{};
    // An lstat error other than ENOENT is treated like a folder that is there, because the name is
    // not known to be free.
    if (::lstat(taken.c_str(), &st) == 0 || errno != ENOENT)
      return fail(migration_invalid("the destination already contains a resource folder"));
  }
  VELMAR_TRY(m.parent, exact_input_path(r.expected_destination_parent_path));
  VELMAR_TRY_VOID(verify_expected_token(m.source, r.expected_entry_token));
  VELMAR_TRY_VOID(verify_file_destination_parent(m.root, m.destination, m.parent,
                                                 r.expected_destination_parent_entry_token, r.owner));
  VELMAR_TRY(m.parent_identity, capture_directory_entry_identity(m.parent));
  VELMAR_TRY(m.writes, prepare_root_document_writes(m.root, r.document_writes));
  if (!has_parent(m.source)) return fail(migration_invalid("the file relocation source has no parent"));
  if (!has_parent(m.destination)) return fail(migration_invalid("the file relocation destination has no parent"));
  // A folder can be listed more than once, as when a document is renamed within its own folder or
  // several writes share one.
  std::vector<fs::path> folders{m.root, parent_of(m.source), parent_of(m.destination)};
  for (const auto& w : m.writes) folders.push_back(parent_of(w.path));
  // The journal stores these paths as display text and recovery parses that text back, so a path
  // that would not survive the round trip must be refused before the journal exists.
  for (const auto& f : {m.root, m.source, m.destination}) VELMAR_TRY_VOID(ensure_journalable_path(f));
  VELMAR_TRY(m.parents, capture_parent_rollback_metadata(folders));

  // The guard is left armed until the journal is written, so an early return before then does not
  // leave the directory to outlive the call.
  VELMAR_TRY(PrivateTransactionDirectory guard, allocate_group_transaction_directory(m.root));
  m.transaction = guard.path();
  if (!m.writes.empty()) {
    VELMAR_TRY(m.originals, create_document_originals_directory(m.transaction));
  }
  LayoutTransactionJournal& j = m.journal;
  j.root_path = display_path(m.root);
  j.kind = LayoutTransactionKind::File;
  j.source_path = display_path(m.source);
  j.destination_path = display_path(m.destination);
  j.destination_parent_path = display_path(m.parent);
  j.expected_destination_parent_entry_token = r.expected_destination_parent_entry_token;
  // At most one of the four lines applies, and a root owner sets none;
  // FileDestinationOwner::from_journal reads the same fields back during recovery.
  if (r.owner.kind == FileDestinationOwner::Kind::Group) j.expected_destination_group_id = r.owner.id;
  if (r.owner.kind == FileDestinationOwner::Kind::Project) j.expected_destination_project_id = r.owner.id;
  if (r.owner.kind == FileDestinationOwner::Kind::Archive) j.archive_direction = ArchiveDirection::Archive;
  if (r.owner.kind == FileDestinationOwner::Kind::Unarchive) j.archive_direction = ArchiveDirection::Unarchive;
  j.expected_entry_token = r.expected_entry_token;
  j.expected_app_state_revision = r.expected_app_state_revision;
  // Taken from the very text that is written at the commit, so the revision found on disk later
  // can be compared with it.
  j.new_app_state_revision = revision_for_bytes(r.app_state_text);
  j.document_writes = journal_writes_of(r.document_writes);
  VELMAR_TRY(j.directory_metadata, journal_directory_metadata(m.parents));
  j.resource_folder_identity = m.resources;
  VELMAR_TRY_VOID(write_layout_transaction_journal(m.transaction, j));
  // From here the directory must outlast this call even if it fails, because the journal in it is
  // what a recovery works from.
  guard.disarm();

  // Nothing has changed yet: a check that fails now retires the journal at
  // once, so a document edited meanwhile never blocks the root's recovery.
  if (auto checked = recheck_before_change(r, m); !checked) {
    // The result of the cleanup is ignored, so that the caller gets the reason the check failed.
    cleanup_private_transaction(m.root, m.transaction);
    return fail(std::move(checked).error());
  }
  auto moved = move_and_commit(r, m);
  if (moved) return moved;
  return settle_failed_move(r, m, moved.error());
}

}  // namespace velmar::layout_relocation
