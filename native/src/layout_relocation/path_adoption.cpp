/*
 * Publishes a set of rewritten documents and a new app state as one change, or puts the documents
 * back. The entry point locks the root, settles pending transactions, validates its input,
 * captures what an undo needs and writes a journal, all before the first document changes. It then
 * publishes the documents and replaces the app state last, which is the commit. A failure before
 * that point runs the undo from the log and the captured folder records. The private transaction
 * directory is cleaned up after a commit or a full undo, and kept when the undo fails.
 */
#include "layout_relocation/path_adoption.hpp"

#include "fs/atomic_write.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/migration_rollback.hpp"
#include "layout_relocation/parent_rollback.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/journal_paths.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/no_link_path.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

const OutcomeSentences kPathOutcomes{
    "Adopt Project-layout paths",
    "{}. The prepared documents were rolled back and app state was not replaced{}",
    "{}. Rollback also failed: {}. Private recovery files are at {}",
    "",
};

// Filled by the entry point before anything is published, then only read by the commit and the
// undo.
struct PlannedPathAdoption {
  fs::path root;
  std::vector<PreparedDocumentWrite> writes;
  std::vector<DirectoryRollbackMetadata> parents;
  // Stays empty when there are no documents to write, and publishing is then skipped.
  std::optional<fs::path> originals;
  fs::path transaction;
};

Result<AdoptProjectLayoutPathsReceipt, NativeError> publish_and_commit(const PlannedPathAdoption& p,
                                                                       const fs::path& app_state_path,
                                                                       std::string_view expected_app_state_revision,
                                                                       std::string_view app_state_text,
                                                                       MigrationRollback& log) {
  if (p.originals)
    for (std::size_t i = 0; i < p.writes.size(); ++i) {
      VELMAR_TRY(auto published, publish_prepared_document(p.writes[i], *p.originals, i));
      // Logged right after each publish: if the third document fails, the log already holds the
      // first two for the undo.
      log.published_documents.push_back(std::move(published));
    }
  AdoptProjectLayoutPathsReceipt receipt;
  // Runs after every document is published, so all of them are seen on disk with their new text
  // before the app state is replaced.
  for (const auto& w : p.writes) {
    std::string revision = revision_for_bytes(w.text);
    VELMAR_TRY_VOID(check_layout_revision(w.path, revision));
    receipt.document_writes.push_back({display_path(w.path), display_path(w.path), std::move(revision)});
  }
  VELMAR_TRY_VOID(check_revision(app_state_path, expected_app_state_revision));
  // The token is read before the commit because a failure here can still be rolled back.
  VELMAR_TRY(receipt.root_entry_token, entry_token(p.root));
  receipt.app_state_revision = revision_for_bytes(app_state_text);
  // The commit point. The expected revision goes along as the write's precondition, and no step
  // after this one returns an error.
  VELMAR_TRY_VOID(atomic_write_text(app_state_path, app_state_text,
                                    WritePrecondition::match(std::string(expected_app_state_revision))));
  // The change is already committed, so a directory that could not be removed is reported in the
  // receipt and not treated as a failure.
  if (auto leftover = cleanup_private_transaction(p.root, p.transaction))
    receipt.cleanup_pending_path = display_path(*leftover);
  return receipt;
}

// The order matters. Folder identities are proved before any document is touched, and times are
// put back after the documents because replacing a file changes its folder's time. The root token
// and the old document revisions are checked last, as proof that the starting state is back.
Result<Ok, NativeError> undo(const PlannedPathAdoption& p, const MigrationRollback& log,
                             std::string_view expected_root_entry_token) {
  VELMAR_TRY_VOID(verify_parent_rollback_identities(p.parents));
  VELMAR_TRY_VOID(rollback_migration(log));
  VELMAR_TRY_VOID(restore_parent_rollback_metadata(p.parents));
  VELMAR_TRY_VOID(verify_expected_token(p.root, expected_root_entry_token));
  for (const auto& w : p.writes) VELMAR_TRY_VOID(check_layout_revision(w.path, w.expected_revision));
  return Ok{};
}

}  // namespace

Json to_json(const AdoptProjectLayoutPathsReceipt& r) {
  Json out = {{"appStateRevision", r.app_state_revision},
              {"rootEntryToken", r.root_entry_token},
              {"documentWrites", to_json(r.document_writes)}};
  if (r.cleanup_pending_path) out["cleanupPendingPath"] = *r.cleanup_pending_path;
  return out;
}

Result<AdoptProjectLayoutPathsReceipt, NativeError> adopt_project_layout_paths_v1(
    const fs::path& root_arg, std::string_view expected_root_entry_token,
    const std::vector<OrganizeDocumentWriteInput>& document_writes, const fs::path& app_state_path,
    std::string_view expected_app_state_revision, std::string_view app_state_text) {
  PlannedPathAdoption p;
  VELMAR_TRY(p.root, resolve_root(root_arg));
  // Held until the function returns, so it also covers the rollback and the cleanup.
  VELMAR_TRY(PathLock root_lock, lock_layout_root(p.root));
  // Earlier transactions are settled before the caller's token and revisions are compared, so
  // those are judged against the settled state.
  VELMAR_TRY_VOID(recover_pending_layout_transactions_unlocked(p.root, app_state_path));
  if (expected_root_entry_token.empty() || expected_app_state_revision.empty())
    return fail(migration_invalid("root and app-state revisions are required for path adoption"));
  VELMAR_TRY_VOID(validate_new_app_state(app_state_text));
  // The journal records the old and the new app-state revision; if they were equal, they could not
  // tell a finished commit from one that never happened.
  VELMAR_TRY_VOID(validate_distinct_app_state_transition(expected_app_state_revision, app_state_text));
  VELMAR_TRY_VOID(verify_expected_token(p.root, expected_root_entry_token));
  VELMAR_TRY_VOID(check_revision(app_state_path, expected_app_state_revision));
  VELMAR_TRY(p.writes, prepare_root_document_writes(p.root, document_writes));
  VELMAR_TRY_VOID(ensure_journalable_path(p.root));
  std::vector<fs::path> folders{p.root};
  // Publishing changes the times of these folders, so they are captured beforehand. A folder is
  // listed twice when two documents share it.
  for (const auto& w : p.writes) folders.push_back(parent_of(w.path));
  VELMAR_TRY(p.parents, capture_parent_rollback_metadata(folders));

  VELMAR_TRY(PrivateTransactionDirectory guard, allocate_group_transaction_directory(p.root));
  p.transaction = guard.path();
  if (!p.writes.empty()) {
    VELMAR_TRY(p.originals, create_document_originals_directory(p.transaction));
  }
  LayoutTransactionJournal journal;
  // An adoption moves nothing, so the root stands in for both source and destination.
  journal.root_path = journal.source_path = journal.destination_path = display_path(p.root);
  journal.kind = LayoutTransactionKind::Adoption;
  journal.expected_entry_token = expected_root_entry_token;
  journal.expected_app_state_revision = expected_app_state_revision;
  journal.new_app_state_revision = revision_for_bytes(app_state_text);
  journal.document_writes = journal_writes_of(document_writes);
  VELMAR_TRY(journal.directory_metadata, journal_directory_metadata(p.parents));
  // Written before the first publish, so an interrupted run leaves a record of the revisions on
  // both sides of the change.
  VELMAR_TRY_VOID(write_layout_transaction_journal(p.transaction, journal));
  // Up to here an early return leaves the directory to the guard. From now on it holds a complete
  // journal and is removed only by the explicit cleanups.
  guard.disarm();

  // Nothing has changed yet: a check that fails now retires the journal at
  // once, so a document edited meanwhile never blocks the root's recovery.
  auto recheck = [&]() -> Result<Ok, NativeError> {
    // The first checks ran before the capture and the journal write, and files may have changed
    // since.
    VELMAR_TRY_VOID(verify_expected_token(p.root, expected_root_entry_token));
    for (const auto& w : p.writes) VELMAR_TRY_VOID(check_layout_revision(w.path, w.expected_revision));
    return check_revision(app_state_path, expected_app_state_revision);
  };
  if (auto checked = recheck(); !checked) {
    // The caller gets the failed check's error, whatever the cleanup answers.
    cleanup_private_transaction(p.root, p.transaction);
    return fail(std::move(checked).error());
  }
  // Owned here and filled by reference, so the records survive when the commit returns an error.
  MigrationRollback log;
  auto committed = publish_and_commit(p, app_state_path, expected_app_state_revision, app_state_text, log);
  if (committed) return committed;
  // The transaction directory is kept in this case and its path is put in the error, since it
  // holds the saved originals.
  if (auto undone = undo(p, log, expected_root_entry_token); !undone)
    return fail(rollback_failed_error(kPathOutcomes, committed.error(), undone.error(), p.transaction));
  return fail(rolled_back_error(kPathOutcomes, committed.error(), cleanup_private_transaction(p.root, p.transaction)));
}

}  // namespace velmar::layout_relocation
