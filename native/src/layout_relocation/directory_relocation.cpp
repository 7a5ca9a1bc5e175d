/*
 * Moves or renames one Group or Project folder together with the documents and app state that
 * refer to it, so that either all of them change or all are put back. relocate_layout_directory
 * locks the root, checks the request against the disk into a PlannedMove, writes a journal and
 * then lets move_and_commit make the changes. The atomic write of the app state is the commit:
 * every step that can fail comes before it or is that write itself. On failure, undo reverses what
 * MigrationRollback has logged and checks the result against a manifest taken beforehand.
 */
#include "layout_relocation/directory_relocation.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "fs/atomic_write.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/migration_rollback.hpp"
#include "layout_relocation/parent_rollback.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "layout_relocation/rename_verified.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/journal_paths.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/marker_scan.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/utf8.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

// Everything settled before the journal, for the change and its undo.
struct PlannedMove {
  LayoutMarkerKind kind = LayoutMarkerKind::Group;
  fs::path root;
  fs::path source;
  fs::path destination;
  fs::path parent;           // receives the folder
  fs::path expected_parent;  // Group only
  // Captured before any change, so that revalidation after the document writes can tell the same
  // folder from another one put at its path.
  DirectoryEntryIdentity identity;
  std::vector<PreparedDocumentWrite> writes;
  // State of the folders whose entries the change touches, put back at the end of an undo.
  std::vector<DirectoryRollbackMetadata> parents;
  // Set only when documents are rewritten; it then names the folder for their originals inside the
  // transaction directory.
  std::optional<fs::path> originals;
  fs::path transaction;
};

// Where a rewritten document is once its folder moved.
fs::path final_document_path(const fs::path& path, const PlannedMove& m) {
  // A document outside the source, or any document when the folder stays in place, keeps its path.
  // Otherwise the components after the source are appended to the destination: with source /r/A
  // and destination /r/B, /r/A/x/n.md becomes /r/B/x/n.md.
  if (same_path(m.source, m.destination) || !path_starts_with(path.native(), m.source.native()) ||
      same_path(path, m.source))
    return path;
  fs::path out = m.destination;
  const auto all = path_components(path.native());
  for (std::size_t i = path_components(m.source.native()).size(); i < all.size(); ++i) out /= std::string(all[i]);
  return out;
}

// The token is checked for every Group move, but the marker only when a Project receives the
// folder; the root has no Project id to compare.
Result<Ok, NativeError> verify_receiving_project(const DirectoryRelocationRequest& r, const PlannedMove& m) {
  VELMAR_TRY_VOID(verify_expected_token(m.parent, r.expected_parent_entry_token));
  if (r.project_id) VELMAR_TRY_VOID(verify_marker_identity(m.parent, LayoutMarkerKind::Project, *r.project_id));
  return Ok{};
}

// The change itself, up to the commit of the new app state; every step is
// logged in `log` as soon as it is done.
Result<RelocateDirectoryReceipt, NativeError> move_and_commit(const DirectoryRelocationRequest& r,
                                                              const PlannedMove& m, MigrationRollback& log) {
  const bool group = m.kind == LayoutMarkerKind::Group;
  if (group) {
    // Checked again although planning did so, because the journal was written in between and the
    // disk may have changed meanwhile.
    VELMAR_TRY_VOID(verify_expected_path(m.parent, m.expected_parent));
    VELMAR_TRY_VOID(verify_receiving_project(r, m));
  }
  // Documents are rewritten where they lie, before the folder moves.
  if (m.originals)
    for (std::size_t i = 0; i < m.writes.size(); ++i) {
      VELMAR_TRY(auto published, publish_prepared_document(m.writes[i], *m.originals, i));
      // Logged one by one, so if the third write fails the undo knows of exactly the first two.
      log.published_documents.push_back(std::move(published));
    }
  if (group && r.project_id) {
    // A rewritten document lying directly in the receiving Project moved its
    // time; the time captured with the page's token goes back, so only a
    // change made by someone else fails the check.
    const auto in_project = [&](const PreparedDocumentWrite& w) { return same_path(parent_of(w.path), m.parent); };
    // Only a document whose immediate folder is the receiving Project counts; one in a subfolder
    // replaces an entry there and leaves the Project's own time alone.
    if (std::any_of(m.writes.begin(), m.writes.end(), in_project))
      VELMAR_TRY_VOID(put_back_captured_time(m.parent, r.expected_parent_entry_token, m.parents,
                                             "Restore receiving Project metadata",
                                             "the receiving Project has no restorable modification time"));
    VELMAR_TRY_VOID(verify_receiving_project(r, m));
  }
  // Last look at the source before the rename, made after the document writes because those may
  // have touched folders inside it.
  VELMAR_TRY_VOID(revalidate_relocation_source(m.source, r.expected_entry_token, m.identity, m.kind, r.id, m.parents));
  // A Group may keep both its parent and its name; then only the documents and the app state
  // change.
  if (!same_path(m.source, m.destination)) {
    VELMAR_TRY_VOID(rename_verified(m.source, m.destination));
    // Logged before the token check below: should that check fail, the folder has already moved
    // and the undo must bring it back.
    log.moved_directories.push_back({r.id, m.source, m.destination, r.expected_entry_token, m.kind});
    // A rename keeps a folder's identity and modification time.
    VELMAR_TRY_VOID(verify_expected_token(m.destination, r.expected_entry_token));
  }
  VELMAR_TRY_VOID(verify_marker_identity(m.destination, m.kind, r.id));
  RelocateDirectoryReceipt receipt;
  for (const auto& w : m.writes) {
    const fs::path final_path = final_document_path(w.path, m);
    std::string revision = revision_for_bytes(w.text);
    // Reads each document where it now lies and compares it with the text that was meant to be
    // written, so a lost or foreign edit stops the change while it can still be undone.
    VELMAR_TRY_VOID(check_layout_revision(final_path, revision));
    receipt.document_writes.push_back({display_path(w.path), display_path(final_path), std::move(revision)});
  }
  // Tokens are taken after the move, so the receipt describes the folder and root as the caller
  // will find them next.
  VELMAR_TRY(std::string token, entry_token(m.destination));
  VELMAR_TRY(receipt.root_entry_token, entry_token(m.root));
  receipt.entry = {m.kind, r.id, display_path(m.source), display_path(m.destination), std::move(token),
                   group ? r.project_id : std::nullopt};
  receipt.app_state_revision = revision_for_bytes(r.app_state_text);
  // The commit, made on condition that the app state still has the revision the caller saw. It
  // must stay the last step that can fail, since an error returned after it would roll back
  // folders the new app state already refers to.
  VELMAR_TRY_VOID(atomic_write_text(r.app_state_path, r.app_state_text,
                                    WritePrecondition::match(r.expected_app_state_revision)));
  // The change stands whatever happens here, so a leftover transaction directory is reported in
  // the receipt rather than as an error.
  if (auto leftover = cleanup_private_transaction(m.root, m.transaction))
    receipt.cleanup_pending_path = display_path(*leftover);
  return receipt;
}

// The order matters. Parent identities are checked first, so nothing is moved back into a folder
// that was swapped. The source is then compared with the manifest, and the parents' metadata comes
// last because moving entries back changes the folders' times again.
Result<Ok, NativeError> undo(const PlannedMove& m, const MigrationRollback& log,
                             const std::vector<RecoveryManifestEntry>& manifest, int flush_fd) {
  VELMAR_TRY_VOID(verify_relocation_rollback_parent_identities(m.parents, m.source, m.destination));
  VELMAR_TRY_VOID(rollback_migration(log));
  VELMAR_TRY_VOID(verify_exact_rollback(m.source, manifest, flush_fd));
  return restore_parent_rollback_metadata(m.parents);
}

Result<RelocateDirectoryReceipt, NativeError> relocate_layout_directory(const DirectoryRelocationRequest& r,
                                                                        LayoutMarkerKind kind) {
  const bool group = kind == LayoutMarkerKind::Group;
  const char* kind_name = kind_display_name(kind);
  PlannedMove m;
  m.kind = kind;
  VELMAR_TRY(m.root, resolve_root(r.root));
  // Held until the function returns, so planning, change and undo all run under one lock.
  VELMAR_TRY(PathLock root_lock, lock_layout_root(m.root));
  // An interrupted earlier change is settled first; otherwise the checks and the marker scan below
  // would read a half-changed layout. The unlocked form is used because the root's lock is already
  // held.
  VELMAR_TRY_VOID(recover_pending_layout_transactions_unlocked(m.root, r.app_state_path));
  m.expected_parent = m.root;
  if (group) {
    VELMAR_TRY(m.expected_parent, exact_input_path(r.expected_parent_path));
  }
  VELMAR_TRY_VOID(validate_id(r.id));
  if (!group) {
    if (!r.new_folder_name) return fail(migration_invalid("a Project relocation needs its new folder name"));
    VELMAR_TRY_VOID(validate_folder_name(*r.new_folder_name, kind));
  }
  // Without these values a stale request could not be told from a current one, so an empty one is
  // refused instead of skipping its check.
  if (r.expected_entry_token.empty() || r.expected_app_state_revision.empty() ||
      (group && r.expected_parent_entry_token.empty()))
    return fail(migration_invalid(group ? "Group, parent, and app-state revisions are required"
                                        : "Project and app-state revisions are required"));
  VELMAR_TRY_VOID(validate_new_app_state(r.app_state_text));
  VELMAR_TRY_VOID(validate_distinct_app_state_transition(r.expected_app_state_revision, r.app_state_text));
  VELMAR_TRY_VOID(check_revision(r.app_state_path, r.expected_app_state_revision));
  VELMAR_TRY(MarkerScan scan, scan_unlocked(m.root));
  std::string source_text;
  if (group) {
    // The folder is looked up by id in a fresh scan, not taken from the request, so the caller
    // need not know its current path.
    VELMAR_TRY(GroupMarkerEntry found, find_group(scan.groups, r.id));
    source_text = found.folder_path;
  } else {
    VELMAR_TRY(ProjectMarkerEntry found, find_project(scan.projects, r.id));
    source_text = found.folder_path;
  }
  VELMAR_TRY(m.source, exact_input_path(source_text));
  VELMAR_TRY_VOID(verify_expected_token(m.source, r.expected_entry_token));
  VELMAR_TRY_VOID(verify_marker_identity(m.source, kind, r.id));
  VELMAR_TRY(m.identity, capture_directory_entry_identity(m.source));

  // A Project always lies directly in the root. A Group does so too unless the request names a
  // receiving Project.
  m.parent = m.root;
  std::string name = r.new_folder_name.value_or("");
  if (group) {
    if (r.project_id) {
      VELMAR_TRY_VOID(validate_id(*r.project_id));
      VELMAR_TRY(ProjectMarkerEntry project, find_project(scan.projects, *r.project_id));
      VELMAR_TRY(m.parent, exact_input_path(project.folder_path));
      VELMAR_TRY_VOID(verify_marker_identity(m.parent, LayoutMarkerKind::Project, *r.project_id));
    }
    // Groups live at most one level below the root's children: for root /r, the expected parent
    // may be /r or /r/P, but not /r/P/Q.
    if (!same_path(m.expected_parent, m.root) && !same_path(parent_of(m.expected_parent), m.root))
      return fail(migration_invalid("the expected Group destination parent is not the root or one direct Project"));
    // The caller states the parent twice, by path and by project id; both must lead to the same
    // folder.
    VELMAR_TRY_VOID(verify_expected_path(m.parent, m.expected_parent));
    VELMAR_TRY_VOID(verify_expected_token(m.parent, r.expected_parent_entry_token));
    const std::string current = m.source.filename().native();
    if (current.empty() || !is_valid_utf8(current))
      return fail(migration_invalid("the Group folder name is not valid UTF-8"));
    // A Group moved without a new name keeps its current one, which is validated like a given one.
    if (!r.new_folder_name) name = current;
    VELMAR_TRY_VOID(validate_folder_name(name, kind));
  }
  VELMAR_TRY_VOID(ensure_no_layout_name_collision(m.parent, name, kind, m.source));
  m.destination = m.parent / name;
  if (!same_path(m.destination, m.source)) {
    struct stat st{};
    // lstat also sees a dangling link, so anything at all at the destination stops the move.
    // ENOENT is the one answer that lets it go on.
    if (::lstat(m.destination.c_str(), &st) == 0) return fail(NativeError::already_exists(display_path(m.destination)));
    if (errno != ENOENT)
      return fail(NativeError::io_errno(std::string("Inspect ") + kind_name + " relocation destination", m.destination,
                                        errno));
  }
  for (const auto* p : {&m.root, &m.source, &m.destination}) VELMAR_TRY_VOID(ensure_journalable_path(*p));
  VELMAR_TRY(m.writes, prepare_root_document_writes(m.root, r.document_writes));
  // Taken before documents are rewritten, so an undo is measured against the folder as it was at
  // the start.
  VELMAR_TRY(auto manifest, capture_recovery_manifest(m.source));
  std::vector<fs::path> folders;
  if (group) {
    if (!has_parent(m.source)) return fail(migration_invalid("the Group source has no parent"));
    // The rename changes the entries of both folders, the one the Group leaves and the one it
    // enters.
    folders = {parent_of(m.source), m.parent};
  } else {
    folders = {m.root};
  }
  // Publishing a document changes an entry of its folder, so that folder's state has to be kept as
  // well.
  for (const auto& w : m.writes) folders.push_back(parent_of(w.path));
  VELMAR_TRY(m.parents, capture_parent_rollback_metadata(folders));

  // A rollback's flush is made through the moved folder's descriptor, opened
  // before any change: it follows the folder through its renames and is
  // answered every write-back error since, even one another flush took in.
  VELMAR_TRY(UniqueFd flush_fd, open_layout_folder(m.source, "Sync recovery copy"));
  VELMAR_TRY(PrivateTransactionDirectory guard, allocate_group_transaction_directory(m.root));
  m.transaction = guard.path();
  if (!m.writes.empty()) {
    VELMAR_TRY(m.originals, create_document_originals_directory(m.transaction));
  }
  // Must be complete before the first change: it holds what a later run needs to recover if this
  // one is cut off.
  VELMAR_TRY_VOID(write_relocate_layout_journal(
      m.transaction, m.root, group ? LayoutTransactionKind::Group : LayoutTransactionKind::Project, r.id, m.source,
      m.destination, r.expected_entry_token, r.document_writes, r.expected_app_state_revision, r.app_state_text,
      m.parents));
  // From here the transaction directory has to outlive an early return, because it holds the
  // journal; it is now removed only by explicit cleanup calls.
  guard.disarm();

  // Nothing has changed yet: a check that fails now retires the journal at
  // once, so a document edited meanwhile never blocks the root's recovery.
  auto recheck = [&]() -> Result<Ok, NativeError> {
    VELMAR_TRY_VOID(verify_expected_token(m.source, r.expected_entry_token));
    VELMAR_TRY_VOID(verify_marker_identity(m.source, kind, r.id));
    for (const auto& w : m.writes) VELMAR_TRY_VOID(check_layout_revision(w.path, w.expected_revision));
    return check_revision(r.app_state_path, r.expected_app_state_revision);
  };
  if (auto checked = recheck(); !checked) {
    cleanup_private_transaction(m.root, m.transaction);
    return fail(std::move(checked).error());
  }

  // Filled by reference, so it still tells what was done when move_and_commit returns an error
  // halfway.
  MigrationRollback log;
  auto moved = move_and_commit(r, m, log);
  if (moved) return moved;
  const OutcomeSentences outcomes{std::string("Relocate ") + kind_name + " directory",
                                  std::string("{}. The ") + kind_name + ", documents, and app state were rolled back{}",
                                  "{}. Rollback also failed: {}. Private recovery files are at {}", ""};
  // With a failed undo the transaction directory is kept, and the error carries both causes and
  // its path, because its contents may be the only way back.
  if (auto undone = undo(m, log, manifest, flush_fd.get()); !undone)
    return fail(rollback_failed_error(outcomes, moved.error(), undone.error(), m.transaction));
  // Everything is back in place, so the journal has served its purpose and is removed; the error
  // returned is the one that stopped the change.
  return fail(rolled_back_error(outcomes, moved.error(), cleanup_private_transaction(m.root, m.transaction)));
}

}  // namespace

Result<RelocateDirectoryReceipt, NativeError> relocate_group_directory_v2(const DirectoryRelocationRequest& request) {
  return relocate_layout_directory(request, LayoutMarkerKind::Group);
}

Result<RelocateDirectoryReceipt, NativeError> relocate_project_directory_v2(const DirectoryRelocationRequest& request) {
  return relocate_layout_directory(request, LayoutMarkerKind::Project);
}

}  // namespace velmar::layout_relocation
