#include "organize/organize_driver.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "fs/file_system_flush.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "layout_relocation/migration_rollback.hpp"
#include "layout_relocation/rename_verified.hpp"
#include "organize/mutation_sentinel.hpp"
#include "organize/path_rules.hpp"
#include "organize/recovery_copy.hpp"
#include "fs/atomic_write.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/private_transaction.hpp"
#include "project_layout/transaction_files.hpp"
#include "support/start_thread.hpp"

namespace velmar::organize {

namespace fs = std::filesystem;
using namespace project_layout;
using layout_relocation::MigrationRollback;

namespace {

struct Transaction {
  const OrganizeRequest& request;
  const PreparedMigration& prepared;
  PendingRecovery& recovery;
  const fs::path transaction;
  const std::optional<fs::path> originals;
  const OrganizeRecoveryJournal& journal;
};

Result<std::string, NativeError> mutation_identity() {
  unsigned char bytes[32];
  if (::getentropy(bytes, sizeof bytes) != 0)
    return fail(NativeError::io_errno("Create secure organize transaction identity", std::nullopt, errno));
  return revision_for_bytes(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

Result<Ok, NativeError> expect_sentinel(const Transaction& t, const char* vanished) {
  VELMAR_TRY(bool present, inspect_organize_mutation_sentinel(t.request.root, t.journal));
  if (!present) return fail(transaction_recovery_error(t.request.root, vanished));
  return Ok{};
}

Result<Ok, NativeError> create_projects(const Transaction& t, MigrationRollback& undo) {
  for (const auto& p : t.prepared.projects) {
    if (p.existed) {
      VELMAR_TRY_VOID(verify_marker_identity(p.folder_path, LayoutMarkerKind::Project, p.project_id));
      continue;
    }
    VELMAR_TRY(std::string bytes, marker_bytes(LayoutMarkerKind::Project, p.project_id));
    VELMAR_TRY_VOID(create_marked_directory(t.request.root, p.folder_path, LayoutMarkerKind::Project, p.project_id));
    undo.created_projects.push_back({p.project_id, p.folder_path, revision_for_bytes(bytes)});
  }
  return Ok{};
}

// The markers and moves are not flushed one by one: until the app state is
// committed, recovery puts the whole recovery copy back whatever of them
// reached the device, and one flush of the library's file system before the
// commit puts all of them there first.
Result<Ok, NativeError> mark_groups(const Transaction& t, MigrationRollback& undo) {
  constexpr const char* kMark = "Create migration Group marker";
  for (const auto& g : t.prepared.groups) {
    VELMAR_TRY_VOID(verify_expected_token(g.source_path, g.expected_entry_token));
    if (g.had_marker) {
      VELMAR_TRY_VOID(verify_marker_identity(g.source_path, LayoutMarkerKind::Group, g.group_id));
      continue;
    }
    VELMAR_TRY(std::string bytes, marker_bytes(LayoutMarkerKind::Group, g.group_id));
    VELMAR_TRY(GrantedPath marker, open_layout_parent(g.source_path / marker_file_name(LayoutMarkerKind::Group), kMark));
    VELMAR_TRY_VOID(create_new_file(marker.at(), bytes, {kMark, kMark, ""}));
    undo.created_group_markers.push_back({g.group_id, g.source_path, revision_for_bytes(bytes)});
  }
  return Ok{};
}

Result<Ok, NativeError> move_groups(const Transaction& t, MigrationRollback& undo) {
  for (const auto& g : t.prepared.groups) {
    VELMAR_TRY_VOID(verify_marker_identity(g.source_path, LayoutMarkerKind::Group, g.group_id));
    if (g.project_id) {
      auto it = std::find_if(t.prepared.projects.begin(), t.prepared.projects.end(),
                             [&](const auto& p) { return p.project_id == *g.project_id; });
      if (it == t.prepared.projects.end()) return fail(migration_invalid("a destination Project disappeared"));
      VELMAR_TRY_VOID(verify_marker_identity(it->folder_path, LayoutMarkerKind::Project, it->project_id));
    }
    if (g.source_path == g.destination_path) continue;
    struct stat st{};
    if (::lstat(g.source_path.c_str(), &st) != 0)
      return fail(NativeError::io_errno("Inspect entry", g.source_path, errno));
    const std::string token = entry_token_for_metadata(st);
    VELMAR_TRY_VOID(
        layout_relocation::rename_verified(g.source_path, g.destination_path, layout_relocation::ParentFlush::ByCaller));
    undo.moved_directories.push_back({g.group_id, g.source_path, g.destination_path, token, LayoutMarkerKind::Group});
    VELMAR_TRY_VOID(verify_expected_token(g.destination_path, token));
    VELMAR_TRY_VOID(verify_marker_identity(g.destination_path, LayoutMarkerKind::Group, g.group_id));
  }
  return Ok{};
}

Result<MarkerScan, NativeError> verify_layout(const Transaction& t) {
  VELMAR_TRY(MarkerScan scan, scan_unlocked(t.request.root));
  if (!scan.issues.empty() || scan.projects.size() != t.prepared.projects.size() ||
      scan.groups.size() != t.prepared.groups.size())
    return fail(migration_invalid("the completed filesystem layout did not pass marker verification"));
  for (const auto& p : t.prepared.projects) {
    auto found = std::find_if(scan.projects.begin(), scan.projects.end(), [&](const auto& e) {
      return e.id == p.project_id && e.folder_path == display_path(p.folder_path);
    });
    if (found == scan.projects.end())
      return fail(migration_invalid("Project " + p.project_id + " was not found after organization"));
  }
  for (const auto& g : t.prepared.groups) {
    auto found = std::find_if(scan.groups.begin(), scan.groups.end(), [&](const auto& e) {
      return e.id == g.group_id && e.folder_path == display_path(g.destination_path) && e.project_id == g.project_id;
    });
    if (found == scan.groups.end())
      return fail(migration_invalid("Group " + g.group_id + " was not found after organization"));
  }
  return scan;
}

// `root` was opened before the first change it must answer for: a
// write-back error that another flush of this file system took in first is
// answered only to descriptors opened before it.
Result<OrganizeProjectLayoutReceipt, NativeError> mutate(const Transaction& t, MigrationRollback& undo, int root) {
  VELMAR_TRY_VOID(expect_sentinel(t, "the organize mutation sentinel disappeared before the first library mutation"));
  VELMAR_TRY_VOID(create_projects(t, undo));
  VELMAR_TRY_VOID(mark_groups(t, undo));
  // Documents are rewritten where they lie, before any Group moves.
  for (std::size_t i = 0; i < t.prepared.document_writes.size(); ++i) {
    VELMAR_TRY(auto published, publish_prepared_document(t.prepared.document_writes[i], *t.originals, i));
    undo.published_documents.push_back(std::move(published));
  }
  VELMAR_TRY_VOID(move_groups(t, undo));
  VELMAR_TRY(MarkerScan scan, verify_layout(t));
  for (const auto& published : undo.published_documents)
    VELMAR_TRY_VOID(check_revision(remap_document_path(published.path, t.prepared.groups), published.new_revision));
  VELMAR_TRY_VOID(expect_sentinel(t, "the organize mutation sentinel disappeared before app-state commit"));
  VELMAR_TRY_VOID(sync_file_system(root, t.request.root, "Sync organized library"));

  OrganizeProjectLayoutReceipt receipt;
  receipt.backup_path = display_path(t.recovery.path);
  receipt.backup_method = t.recovery.method;
  receipt.app_state_revision = revision_for_bytes(t.request.app_state_text);
  receipt.root_entry_token = scan.root_entry_token;
  receipt.projects = std::move(scan.projects);
  receipt.groups = std::move(scan.groups);
  receipt.remaps = remaps_of(t.request.groups);
  for (const auto& published : undo.published_documents)
    receipt.document_writes.push_back({display_path(published.path),
                                       display_path(remap_document_path(published.path, t.prepared.groups)),
                                       published.new_revision});
  // The commit point.
  VELMAR_TRY_VOID(atomic_write_text(t.request.app_state_path, t.request.app_state_text,
                                    WritePrecondition::match(t.request.expected_app_state_revision)));
  return receipt;
}

// Other programs' unwritten data on the file system the recovery copy goes
// to, written out while the library is checked and copied: the copy's own
// flush would wait for all of it. Its answer is awaited with the copy's,
// since a failure it took in would no longer be reported to that flush.
// Where the root's parent cannot be opened the copy meets and answers that.
FileSystemFlush flush_beside(const fs::path& root) {
  if (!has_parent(root)) return {};
  auto parent = open_layout_folder(root.parent_path(), "Open directory");
  if (!parent) return {};
  return FileSystemFlush::start(parent->get(), root.parent_path(), "Write out the recovery copy's file system");
}

// The last look at both trees before the first change. They are read side
// by side, each with its own cache; the library's failure is the one
// answered when both fail, as if the copy had been read after it.
Result<Ok, NativeError> verify_library_and_copy(const OrganizeRequest& r, PreparedMigration& prepared,
                                                const PendingRecovery& recovery) {
  // A check that ended without an answer (its thread met an exception) is no pass.
  Result<Ok, NativeError> copy = fail(transaction_recovery_error(recovery.path, "the recovery copy could not be checked"));
  auto check_copy = [&] {
    copy = verify_prepared_recovery_copy(recovery, r.root, prepared.source_manifest, r.expected_app_state_revision,
                                         prepared.copy_revisions);
  };
  JoinedThreads threads;
  // Without a thread to be had, the copy is looked at after the library.
  const bool beside = threads.start("organize copy check", check_copy).ok();
  auto library = verify_prepared_sources(r, prepared);
  if (beside) threads.join();
  else if (library) check_copy();
  if (!library) return library;
  return copy;
}

NativeError organize_failure(std::string message, const PendingRecovery& recovery) {
  return NativeError::io_message("Organize Project layout", display_path(recovery.path), std::move(message));
}

// Undo in place, prove the library equals its manifest with and then
// without the sentinel, and keep the recovery copy.
NativeError roll_back(const Transaction& t, const MigrationRollback& undo, const NativeError& failure, int root) {
  auto value = organize_mutation_sentinel_bytes(t.journal);
  if (!value) return value.error();
  const layout_relocation::BoundAttribute sentinel{organize_mutation_attribute(t.journal), *value};
  auto undone = [&]() -> Result<Ok, NativeError> {
    VELMAR_TRY_VOID(layout_relocation::rollback_migration(undo));
    VELMAR_TRY_VOID(layout_relocation::verify_organize_rollback(t.request.root, t.prepared.source_manifest, sentinel, root));
    VELMAR_TRY_VOID(remove_organize_mutation_sentinel(t.request.root, t.journal, false));
    return layout_relocation::verify_organize_rollback(t.request.root, t.prepared.source_manifest, std::nullopt, root);
  }();
  const std::string shown = display_path(t.recovery.path);
  if (!undone)
    return organize_failure(failure.text() + ". Rollback also failed: " + undone.error().text() +
                                ". Use the recovery copy at " + shown,
                            t.recovery);
  if (auto left = cleanup_private_transaction(t.request.root, t.transaction))
    std::fprintf(stderr, "Velmar: rolled-back organize transaction cleanup remains at %s\n", display_path(*left).c_str());
  return organize_failure(failure.text() + ". The filesystem changes were rolled back; the recovery copy was kept at " +
                              shown,
                          t.recovery);
}

void finish(const Transaction& t, OrganizeProjectLayoutReceipt& receipt) {
  if (auto removed = remove_organize_mutation_sentinel(t.request.root, t.journal, false); !removed) {
    std::fprintf(stderr, "Velmar: committed organize mutation sentinel cleanup remains at %s: %s\n",
                 display_path(t.transaction).c_str(), removed.error().text().c_str());
    return;
  }
  if (auto token = entry_token(t.request.root)) receipt.root_entry_token = *token;
  if (auto left = cleanup_private_transaction(t.request.root, t.transaction))
    std::fprintf(stderr, "Velmar: committed organize transaction cleanup remains at %s\n", display_path(*left).c_str());
}

// Before the first change: nothing of the library moved yet.
NativeError reject(const Transaction& t, const NativeError& failure) {
  if (auto removed = remove_organize_mutation_sentinel(t.request.root, t.journal, true); !removed)
    return NativeError::io_message("Prepare Project-layout organization", display_path(t.transaction),
                                   failure.text() + ". Removing the durable mutation sentinel also failed: " +
                                       removed.error().text() + ". Recovery files remain at " +
                                       display_path(t.transaction));
  if (auto left = cleanup_private_transaction(t.request.root, t.transaction))
    std::fprintf(stderr, "Velmar: rejected organize preflight cleanup remains at %s\n", display_path(*left).c_str());
  return failure;
}

}  // namespace

Json to_json(const OrganizeProjectLayoutReceipt& r) {
  Json projects = Json::array(), groups = Json::array(), remaps = Json::array(), writes = Json::array();
  for (const auto& p : r.projects) projects.push_back(to_json(p));
  for (const auto& g : r.groups) groups.push_back(to_json(g));
  for (const auto& m : r.remaps) remaps.push_back(to_json(m));
  for (const auto& w : r.document_writes)
    writes.push_back({{"originalPath", w.original_path}, {"finalPath", w.final_path}, {"revision", w.revision}});
  return {{"backupPath", r.backup_path},       {"backupMethod", r.backup_method}, {"appStateRevision", r.app_state_revision},
          {"rootEntryToken", r.root_entry_token}, {"projects", projects},         {"groups", groups},
          {"remaps", remaps},                  {"documentWrites", writes}};
}

fs::path remap_document_path(const fs::path& path, const std::vector<PreparedGroup>& groups) {
  for (const auto& g : groups) {
    fs::path::const_iterator p;
    if (!within(path, g.source_path, &p)) continue;
    fs::path out = g.destination_path;
    for (; p != path.end(); ++p) out /= *p;
    return out;
  }
  return path;
}

Result<std::string, NativeError> create_marked_directory(const fs::path& parent, const fs::path& path,
                                                         LayoutMarkerKind kind, std::string_view id) {
  constexpr const char* kStage = "Create staged project-layout directory";
  VELMAR_TRY(UniqueFd parent_fd, open_layout_folder(parent, kStage));
  auto staged_name = create_unique_directory(parent_fd.get(), parent, ".velmar-layout-create-", kStage, 0777);
  // Every other failure is the io_error of the step that failed.
  if (!staged_name && staged_name.error().code == NativeError::Code::InvalidArgument)
    return fail(NativeError::invalid("Could not allocate a staged project-layout directory"));
  VELMAR_TRY(std::string name, std::move(staged_name));
  const fs::path staged = parent / name;
  PrivateTransactionDirectory guard(staged);  // removes the staged folder unless published
  VELMAR_TRY(std::string bytes, marker_bytes(kind, id));
  VELMAR_TRY_VOID(write_new_file(staged / marker_file_name(kind), bytes, "Create layout marker"));
  VELMAR_TRY_VOID(sync_layout_folder(staged));
  struct stat st{};
  if (::lstat(staged.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect entry", staged, errno));
  VELMAR_TRY_VOID(layout_rename_noreplace(staged, path));
  guard.disarm();
  sync_layout_folder_after_commit(parent, "Publish marked layout directory");
  return entry_token_for_metadata(st);
}

Result<OrganizeProjectLayoutReceipt, NativeError> organize_project_layout_with_progress(OrganizeRequest r,
                                                                                        const ProgressEmitter& emit) {
  VELMAR_TRY(r.root, resolve_root(r.root));
  VELMAR_TRY(PathLock root_lock, lock_layout_root(r.root));
  VELMAR_TRY_VOID(recover_pending_layout_transactions_unlocked(r.root, r.app_state_path));
  FileSystemFlush beside = flush_beside(r.root);
  emit(kCheckingLibraryStarted);
  VELMAR_TRY(PreparedMigration prepared, preflight_migration(r));
  emit(kCheckingLibraryComplete);
  emit(kRecoveryCopyStarted);
  VELMAR_TRY(PendingRecovery recovery,
             create_recovery_copy(r.root, prepared.source_manifest, prepared.app_state_before_organize,
                                  prepared.copy_revisions));
  emit(kRecoveryCopyComplete);
  VELMAR_TRY(PrivateTransactionDirectory transaction, allocate_organize_transaction_directory(r.root));
  std::optional<fs::path> originals;
  if (!prepared.document_writes.empty()) {
    VELMAR_TRY(fs::path made, create_document_originals_directory(transaction.path(), OriginalsFlush::ByCaller));
    originals = made;
  }
  VELMAR_TRY(std::string mutation_id, mutation_identity());
  VELMAR_TRY(OrganizeRecoveryJournal journal,
             write_recovery_journal({r, recovery.path, recovery.method, recovery.provenance_manifest_revision,
                                     transaction.path(), prepared.source_manifest_revision,
                                     prepared.source_provenance_manifest_revision, mutation_id}));
  // From here on the journal is whole: nothing removes the recovery files,
  // which a refusal of the last checks leaves for the user. The checks only
  // read, so they go on while the copy's flush runs.
  recovery.keep = true;
  transaction.disarm();
  const Transaction t{r, prepared, recovery, transaction.path(), originals, journal};
  auto checked = verify_library_and_copy(r, prepared, recovery);
  // Everything recovery relies on is on the device before the sentinel: the
  // copy with its old app state, then the folder for documents' former bytes
  // and the journal, whose flushes so wait behind no other.
  auto on_device = [&]() -> Result<Ok, NativeError> {
    VELMAR_TRY_VOID(beside.wait());
    VELMAR_TRY_VOID(wait_recovery_copy_flushed(recovery));
    if (originals) VELMAR_TRY_VOID(sync_layout_folder(*originals));  // its entry goes with the journal's folder
    return flush_recovery_journal(recovery.path, transaction.path());
  }();
  // A copy or journal that may never have reached the device is one neither
  // recovery nor the user could rely on.
  if (!on_device) recovery.keep = false;
  if (!checked) return fail(reject(t, checked.error()));
  if (!on_device) return fail(reject(t, on_device.error()));
  // The library's flushes, the mutation's and a rollback's, are made on it.
  auto root = open_layout_folder(r.root, "Sync organized library");
  if (!root) return fail(reject(t, root.error()));
  if (auto published = publish_organize_mutation_sentinel(r.root, journal); !published)
    return fail(reject(t, published.error()));
  emit(kMutationStarted);
  MigrationRollback undo;
  auto receipt = mutate(t, undo, root->get());
  if (!receipt) return fail(roll_back(t, undo, receipt.error(), root->get()));
  finish(t, *receipt);
  return std::move(*receipt);
}

}  // namespace velmar::organize
