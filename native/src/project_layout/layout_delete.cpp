#include "project_layout/layout_delete.hpp"

#include <cstdio>

#include "fs/atomic_write.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/create_rollback.hpp"
#include "project_layout/delete_finalize.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/journal_paths.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "project_layout/marker_scan.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/parent_metadata.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

Json to_json(const DeleteDirectoryReceipt& r) {
  Json out{{kind_json(r.entry.kind),
            Json{{"kind", kind_json(r.entry.kind)}, {"id", r.entry.id}, {"deletedPath", r.entry.deleted_path}}},
           {"appStateRevision", r.app_state_revision},
           {"rootEntryToken", r.root_entry_token}};
  if (r.cleanup_pending_path) out["cleanupPendingPath"] = *r.cleanup_pending_path;
  return out;
}

namespace {

// Everything the body and the outcome handling need once the journal exists.
struct PreparedDelete {
  LayoutMarkerKind kind;
  std::string label;
  fs::path root;
  fs::path folder;
  fs::path parent;
  fs::path app_state_path;
  const DeleteDirectoryRequest* request;
  LifecycleTransactionJournal journal;
  fs::path transaction_folder;
  fs::path quarantine() const { return transaction_folder / kDeletedDirectoryName; }
};

// The real path behind a scan entry: display forms can hide what a name
// holds, so the path is taken from the walk itself.
fs::path real_folder(const MarkerScan& scan, LayoutMarkerKind kind, const std::string& id,
                     const std::string& folder_display) {
  auto found = scan.identities.find({kind, id});
  if (found != scan.identities.end())
    for (const auto& p : found->second)
      if (display_path(p) == folder_display) return p;
  return fs::path(folder_display);
}

Result<Ok, NativeError> check_placement(const PreparedDelete& d, const std::optional<std::string>& project_id) {
  const std::string wrong = "the " + d.label + " directory is not where its marker places it";
  if (d.kind == LayoutMarkerKind::Group && project_id) {
    if (!paths_equal(d.parent.parent_path().native(), d.root.native())) return fail(migration_invalid(wrong));
    if (!verify_marker_identity(d.parent, LayoutMarkerKind::Project, *project_id))
      return fail(migration_invalid(wrong));
    return Ok{};
  }
  if (!paths_equal(d.parent.native(), d.root.native())) return fail(migration_invalid(wrong));
  return Ok{};
}

Result<Ok, NativeError> inspect_folder(const fs::path& folder, const PreparedDelete& d) {
  VELMAR_TRY_VOID(verify_expected_token(folder, d.request->expected_entry_token));
  VELMAR_TRY_VOID(inspect_empty_managed_directory(folder, d.kind, d.request->id, true));
  return Ok{};
}

Result<DeleteDirectoryReceipt, NativeError> receipt_for(const PreparedDelete& d) {
  DeleteDirectoryReceipt receipt;
  receipt.entry = {d.kind, d.request->id, display_path(d.folder)};
  receipt.app_state_revision = d.journal.new_app_state_revision;
  VELMAR_TRY(receipt.root_entry_token, entry_token(d.root));
  return receipt;
}

Result<DeleteDirectoryReceipt, NativeError> run_body(const PreparedDelete& d) {
  const auto& req = *d.request;
  VELMAR_TRY_VOID(verify_expected_token(d.root, req.expected_root_entry_token));
  if (d.journal.expected_parent_entry_token)
    VELMAR_TRY_VOID(verify_expected_token(d.parent, *d.journal.expected_parent_entry_token));
  VELMAR_TRY_VOID(check_revision(d.app_state_path, req.expected_app_state_revision));
  VELMAR_TRY_VOID(inspect_folder(d.folder, d));
  VELMAR_TRY_VOID(layout_rename_noreplace(d.folder, d.quarantine()));
  // The folder has left the layout; a failed flush cannot undo that.
  sync_layout_folder_after_commit(d.parent, "Quarantine transactional layout deletion");
  sync_layout_folder_after_commit(d.transaction_folder, "Quarantine transactional layout deletion");
  VELMAR_TRY_VOID(inspect_folder(d.quarantine(), d));
  VELMAR_TRY_VOID(verify_lifecycle_identity_paths(d.root, d.kind, req.id, std::nullopt));
  VELMAR_TRY(DeleteDirectoryReceipt receipt, receipt_for(d));
  VELMAR_TRY_VOID(atomic_write_text(d.app_state_path, req.app_state_text,
                                    WritePrecondition::match(req.expected_app_state_revision)));
  return receipt;
}

DeleteDirectoryReceipt finish_committed(const PreparedDelete& d, DeleteDirectoryReceipt receipt) {
  auto finalized = finalize_committed_lifecycle_delete(d.root, d.transaction_folder, d.journal);
  if (finalized) {
    if (auto leftover = cleanup_private_transaction(d.root, d.transaction_folder))
      receipt.cleanup_pending_path = display_path(*leftover);
    return receipt;
  }
  std::fprintf(stderr, "Velmar: committed %s deletion cleanup remains at %s: %s\n", d.label.c_str(),
               display_path(d.transaction_folder).c_str(), finalized.error().text().c_str());
  receipt.cleanup_pending_path = display_path(d.transaction_folder);
  return receipt;
}

Result<DeleteDirectoryReceipt, NativeError> resolve_failure(const PreparedDelete& d, const NativeError& failure) {
  const OutcomeSentences sentences{"Delete " + d.label + " directory transaction",
                                   "{}. The " + d.label + " was restored and app state was not replaced",
                                   "{}. Rollback also failed: {}. Private recovery files remain at {}",
                                   "{}. App state is ambiguous, so the " + d.label +
                                       " and private recovery artifact were left untouched"};
  VELMAR_TRY(std::string current, revision_for_file(d.app_state_path));
  if (current == d.journal.new_app_state_revision) {
    VELMAR_TRY(DeleteDirectoryReceipt receipt, receipt_for(d));
    return finish_committed(d, std::move(receipt));
  }
  if (current == d.journal.expected_app_state_revision) {
    auto rolled = rollback_uncommitted_lifecycle_delete(d.root, d.app_state_path, d.transaction_folder, d.journal);
    if (!rolled) return fail(rollback_failed_error(sentences, failure, rolled.error(), d.transaction_folder));
    return fail(rolled_back_error(sentences, failure, cleanup_private_transaction(d.root, d.transaction_folder)));
  }
  return fail(ambiguous_error(sentences, failure, d.transaction_folder));
}

Result<DeleteDirectoryReceipt, NativeError> delete_directory(LayoutMarkerKind kind, const fs::path& root_arg,
                                                             const DeleteDirectoryRequest& req,
                                                             const fs::path& app_state_path) {
  PreparedDelete d{kind, kind_display_name(kind), {}, {}, {}, app_state_path, &req, {}, {}};
  VELMAR_TRY(d.root, resolve_root(root_arg));
  VELMAR_TRY(PathLock root_lock, lock_layout_root(d.root));
  VELMAR_TRY_VOID(recover_pending_layout_transactions_unlocked(d.root, app_state_path));
  VELMAR_TRY_VOID(validate_id(req.id));
  if (req.expected_root_entry_token.empty() || req.expected_entry_token.empty() ||
      req.expected_app_state_revision.empty())
    return fail(migration_invalid("root, " + d.label + ", and app-state revisions are required for " + d.label +
                                  " deletion"));
  VELMAR_TRY_VOID(validate_new_app_state(req.app_state_text));
  VELMAR_TRY_VOID(validate_distinct_app_state_transition(req.expected_app_state_revision, req.app_state_text));
  VELMAR_TRY_VOID(verify_expected_token(d.root, req.expected_root_entry_token));
  VELMAR_TRY_VOID(check_revision(app_state_path, req.expected_app_state_revision));

  VELMAR_TRY(MarkerScan scan, scan_unlocked(d.root));
  std::optional<std::string> project_id;
  std::string folder_display;
  if (kind == LayoutMarkerKind::Project) {
    VELMAR_TRY(ProjectMarkerEntry entry, find_project(scan.projects, req.id));
    folder_display = entry.folder_path;
  } else {
    VELMAR_TRY(GroupMarkerEntry entry, find_group(scan.groups, req.id));
    folder_display = entry.folder_path;
    project_id = entry.project_id;
  }
  d.folder = real_folder(scan, kind, req.id, folder_display);
  if (path_components(d.folder.native()).empty())
    return fail(migration_invalid("the " + d.label + " directory has no parent"));
  d.parent = d.folder.parent_path();
  VELMAR_TRY_VOID(check_placement(d, project_id));
  VELMAR_TRY_VOID(ensure_journalable_path(d.root));
  VELMAR_TRY_VOID(ensure_journalable_path(d.folder));
  VELMAR_TRY_VOID(verify_expected_token(d.folder, req.expected_entry_token));
  VELMAR_TRY_VOID(inspect_empty_managed_directory(d.folder, kind, req.id, true));

  std::vector<fs::path> parents{d.root};
  if (kind == LayoutMarkerKind::Group) parents.push_back(d.parent);
  VELMAR_TRY(auto records, capture_parent_rollback_metadata(parents));
  std::optional<std::string> parent_token;
  if (kind == LayoutMarkerKind::Group) {
    VELMAR_TRY(std::string token, entry_token(d.parent));
    parent_token = std::move(token);
  }

  VELMAR_TRY(PrivateTransactionDirectory guard, allocate_lifecycle_transaction_directory(d.root));
  d.transaction_folder = guard.path();
  LifecycleTransactionJournal& j = d.journal;
  j.root_path = display_path(d.root);
  j.kind = kind == LayoutMarkerKind::Project ? LifecycleTransactionKind::DeleteProject
                                             : LifecycleTransactionKind::DeleteGroup;
  j.id = req.id;
  j.project_id = project_id;
  j.path = display_path(d.folder);
  j.expected_root_entry_token = req.expected_root_entry_token;
  j.expected_entry_token = req.expected_entry_token;
  j.expected_parent_entry_token = parent_token;
  j.expected_app_state_revision = req.expected_app_state_revision;
  j.new_app_state_revision = revision_for_bytes(req.app_state_text);
  VELMAR_TRY(j.directory_metadata, journal_directory_metadata(records));
  VELMAR_TRY_VOID(write_lifecycle_transaction_journal(d.transaction_folder, j));
  guard.disarm();

  auto body = run_body(d);
  if (body) return finish_committed(d, std::move(*body));
  return resolve_failure(d, body.error());
}

}  // namespace

Result<DeleteDirectoryReceipt, NativeError> delete_project_directory_v2(const fs::path& root,
                                                                        const DeleteDirectoryRequest& request,
                                                                        const fs::path& app_state_path) {
  return delete_directory(LayoutMarkerKind::Project, root, request, app_state_path);
}

Result<DeleteDirectoryReceipt, NativeError> delete_group_directory_v2(const fs::path& root,
                                                                      const DeleteDirectoryRequest& request,
                                                                      const fs::path& app_state_path) {
  return delete_directory(LayoutMarkerKind::Group, root, request, app_state_path);
}

}  // namespace velmar::project_layout
