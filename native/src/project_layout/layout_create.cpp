#include "project_layout/layout_create.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/atomic_write.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/create_rollback.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/journal_paths.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "project_layout/marker_scan.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/parent_metadata.hpp"
#include "project_layout/private_transaction.hpp"
#include "project_layout/transaction_files.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {

const OutcomeSentences kOutcomes{
    "Create layout directory transaction",
    "{}. The created directory was rolled back and app state was not replaced",
    "{}. Rollback also failed: {}. Private recovery files remain at {}",
    "{}. App state is ambiguous, so the filesystem and private recovery artifact were left untouched",
};

constexpr const char* kPublish = "Publish lifecycle layout directory";


// What preparation settled, for the publish-and-commit step.
struct PreparedCreation {
  fs::path parent;
  fs::path destination;
  StagedLayoutDirectory staged;
};

Result<Ok, NativeError> ensure_destination_free(const fs::path& destination) {
  struct stat st{};
  if (::lstat(destination.c_str(), &st) == 0) return fail(NativeError::already_exists(display_path(destination)));
  if (errno != ENOENT) return fail(NativeError::io_errno("Inspect lifecycle creation destination", destination, errno));
  return Ok{};
}

Result<CreateLayoutDirectoryReceipt, NativeError> publish_and_commit(const LayoutCreationRequest& r,
                                                                     const PreparedCreation& p,
                                                                     const fs::path& private_folder,
                                                                     const CreationObserver& observer) {
  VELMAR_TRY_VOID(verify_expected_token(r.root, r.expected_root_entry_token));
  VELMAR_TRY_VOID(verify_expected_path(p.parent, r.expected_parent_path));
  VELMAR_TRY_VOID(verify_expected_token(p.parent, r.expected_parent_entry_token));
  VELMAR_TRY_VOID(check_revision(r.app_state_path, r.expected_app_state_revision));
  VELMAR_TRY_VOID(verify_expected_token(p.staged.path, p.staged.entry_token));
  VELMAR_TRY_VOID(verify_marker_identity(p.staged.path, r.kind, r.id));
  // An inspection error counts as absent: the no-replace rename is the guard.
  struct stat st{};
  if (::lstat(p.destination.c_str(), &st) == 0) return fail(NativeError::already_exists(display_path(p.destination)));
  VELMAR_TRY_VOID(layout_rename_noreplace(p.staged.path, p.destination));
  sync_layout_folder_after_commit(p.parent, kPublish);
  sync_layout_folder_after_commit(private_folder, kPublish);
  if (observer) observer(p.destination);
  VELMAR_TRY_VOID(verify_expected_token(p.destination, p.staged.entry_token));
  VELMAR_TRY_VOID(verify_marker_identity(p.destination, r.kind, r.id));
  VELMAR_TRY_VOID(verify_lifecycle_identity_paths(r.root, r.kind, r.id, p.destination));
  VELMAR_TRY(CreateLayoutDirectoryReceipt receipt,
             lifecycle_receipt_for_created_directory(r.root, p.destination, r.kind, r.id, r.parent_project_id,
                                                     r.app_state_text));
  VELMAR_TRY_VOID(atomic_write_text(r.app_state_path, r.app_state_text,
                                    WritePrecondition::match(r.expected_app_state_revision)));
  if (auto leftover = cleanup_private_transaction(r.root, private_folder))
    receipt.cleanup_pending_path = display_path(*leftover);
  return receipt;
}

// The publish-and-commit step failed with `failure` once the journal existed:
// the current app state says whether the creation committed.
Result<CreateLayoutDirectoryReceipt, NativeError> resolve_failed_creation(const LayoutCreationRequest& r,
                                                                          const PreparedCreation& p,
                                                                          const fs::path& private_folder,
                                                                          const LifecycleTransactionJournal& journal,
                                                                          const NativeError& failure) {
  VELMAR_TRY(std::string current, revision_for_file(r.app_state_path));
  if (current == journal.new_app_state_revision) {
    VELMAR_TRY_VOID(verify_committed_lifecycle_create(r.root, private_folder, journal));
    VELMAR_TRY(CreateLayoutDirectoryReceipt receipt,
               lifecycle_receipt_for_created_directory(r.root, p.destination, r.kind, r.id, r.parent_project_id,
                                                       r.app_state_text));
    if (auto leftover = cleanup_private_transaction(r.root, private_folder))
      receipt.cleanup_pending_path = display_path(*leftover);
    return receipt;
  }
  if (current == journal.expected_app_state_revision) {
    auto rolled_back = rollback_uncommitted_lifecycle_create(r.root, r.app_state_path, private_folder, journal);
    if (!rolled_back) return fail(rollback_failed_error(kOutcomes, failure, rolled_back.error(), private_folder));
    NativeError error = rolled_back_error(kOutcomes, failure, cleanup_private_transaction(r.root, private_folder));
    if (*rolled_back)
      error.message += "; its folder had received other files meanwhile, so it was kept as an ordinary folder at " +
                       display_path(**rolled_back);
    return fail(std::move(error));
  }
  return fail(ambiguous_error(kOutcomes, failure, private_folder));
}

Result<LifecycleTransactionJournal, NativeError> creation_journal(
    const LayoutCreationRequest& r, const PreparedCreation& p, const std::vector<DirectoryRollbackMetadata>& parents) {
  LifecycleTransactionJournal journal;
  journal.root_path = display_path(r.root);
  journal.kind = r.kind == LayoutMarkerKind::Project ? LifecycleTransactionKind::CreateProject
                                                     : LifecycleTransactionKind::CreateGroup;
  journal.id = r.id;
  journal.project_id = r.parent_project_id;
  journal.path = display_path(p.destination);
  journal.expected_root_entry_token = r.expected_root_entry_token;
  journal.expected_entry_token = p.staged.entry_token;
  journal.expected_parent_entry_token = r.expected_parent_entry_token;
  journal.expected_app_state_revision = r.expected_app_state_revision;
  journal.new_app_state_revision = revision_for_bytes(r.app_state_text);
  VELMAR_TRY(journal.directory_metadata, journal_directory_metadata(parents));
  return journal;
}

}  // namespace

Json to_json(const CreateLayoutDirectoryReceipt& receipt) {
  const auto& e = receipt.entry;
  Json entry = {{"kind", kind_json(e.kind)}, {"id", e.id}, {"newPath", e.new_path}, {"entryToken", e.entry_token}};
  if (e.project_id) entry["projectId"] = *e.project_id;
  Json out = {{"entry", std::move(entry)},
              {"appStateRevision", receipt.app_state_revision},
              {"rootEntryToken", receipt.root_entry_token}};
  if (receipt.cleanup_pending_path) out["cleanupPendingPath"] = *receipt.cleanup_pending_path;
  return out;
}

Result<StagedLayoutDirectory, NativeError> prepare_lifecycle_created_directory(const fs::path& folder,
                                                                               LayoutMarkerKind kind,
                                                                               std::string_view id) {
  const fs::path staged = folder / kStagedDirectoryName;
  constexpr const char* kCreate = "Create staged lifecycle directory";
  VELMAR_TRY_VOID(layout_mkdir(staged, 0777, kCreate));
  VELMAR_TRY(std::string bytes, marker_bytes(kind, id));
  VELMAR_TRY_VOID(write_new_file(staged / marker_file_name(kind), bytes, "Create staged lifecycle marker"));
  VELMAR_TRY_VOID(sync_layout_folder(staged));
  VELMAR_TRY_VOID(sync_layout_folder(folder));
  struct stat st{};
  if (::lstat(staged.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect entry", staged, errno));
  return StagedLayoutDirectory{staged, entry_token_for_metadata(st)};
}

Result<CreateLayoutDirectoryReceipt, NativeError> lifecycle_receipt_for_created_directory(
    const fs::path& root, const fs::path& created, LayoutMarkerKind kind, std::string_view id,
    const std::optional<std::string>& project_id, std::string_view app_state_text) {
  VELMAR_TRY(std::string created_token, entry_token(created));
  VELMAR_TRY(std::string root_token, entry_token(root));
  return CreateLayoutDirectoryReceipt{
      {kind, std::string(id), display_path(created), std::move(created_token), project_id},
      revision_for_bytes(app_state_text),
      std::move(root_token),
      std::nullopt,
  };
}

Result<CreateLayoutDirectoryReceipt, NativeError> create_layout_directory_transaction_with_observer(
    const LayoutCreationRequest& request, const CreationObserver& observer) {
  LayoutCreationRequest r = request;
  VELMAR_TRY(r.root, resolve_root(request.root));
  VELMAR_TRY(PathLock root_lock, lock_layout_root(r.root));
  VELMAR_TRY_VOID(recover_pending_layout_transactions_unlocked(r.root, r.app_state_path));
  if (r.kind == LayoutMarkerKind::Group) {
    VELMAR_TRY(r.expected_parent_path, exact_input_path(request.expected_parent_path.native()));
  } else {
    r.expected_parent_path = r.root;
  }
  VELMAR_TRY_VOID(validate_id(r.id));
  VELMAR_TRY_VOID(validate_folder_name(r.folder_name, r.kind));
  if (r.parent_project_id) VELMAR_TRY_VOID(validate_id(*r.parent_project_id));
  if (r.expected_root_entry_token.empty() || r.expected_parent_entry_token.empty() ||
      r.expected_app_state_revision.empty())
    return fail(migration_invalid("root, parent, and app-state revisions are required for directory creation"));
  VELMAR_TRY_VOID(validate_new_app_state(r.app_state_text));
  VELMAR_TRY_VOID(validate_distinct_app_state_transition(r.expected_app_state_revision, r.app_state_text));
  VELMAR_TRY_VOID(verify_expected_token(r.root, r.expected_root_entry_token));
  VELMAR_TRY_VOID(check_revision(r.app_state_path, r.expected_app_state_revision));
  VELMAR_TRY(MarkerScan scan, scan_unlocked(r.root));
  VELMAR_TRY_VOID(ensure_identity_available(scan, r.kind, r.id));

  PreparedCreation p;
  p.parent = r.root;
  if (r.parent_project_id) {
    VELMAR_TRY(ProjectMarkerEntry project, find_project(scan.projects, *r.parent_project_id));
    VELMAR_TRY(p.parent, exact_input_path(project.folder_path));
    VELMAR_TRY_VOID(verify_marker_identity(p.parent, LayoutMarkerKind::Project, *r.parent_project_id));
  }
  const fs::path expected_parent_parent = fs::path(normalized_path(r.expected_parent_path.native())).parent_path();
  if (!same_path(r.expected_parent_path, r.root) && !same_path(expected_parent_parent, r.root))
    return fail(migration_invalid("the expected creation parent is not the root or one direct Project"));
  VELMAR_TRY_VOID(verify_expected_path(p.parent, r.expected_parent_path));
  VELMAR_TRY_VOID(verify_expected_token(p.parent, r.expected_parent_entry_token));
  VELMAR_TRY_VOID(ensure_no_layout_name_collision(p.parent, r.folder_name, r.kind, std::nullopt));
  p.destination = p.parent / r.folder_name;
  VELMAR_TRY_VOID(ensure_destination_free(p.destination));
  VELMAR_TRY_VOID(ensure_journalable_path(r.root));
  VELMAR_TRY_VOID(ensure_journalable_path(p.destination));
  VELMAR_TRY(auto captured, capture_parent_rollback_metadata({r.root, p.parent}));

  VELMAR_TRY(PrivateTransactionDirectory guard, allocate_lifecycle_transaction_directory(r.root));
  VELMAR_TRY(p.staged, prepare_lifecycle_created_directory(guard.path(), r.kind, r.id));
  VELMAR_TRY(LifecycleTransactionJournal journal, creation_journal(r, p, captured));
  VELMAR_TRY_VOID(write_lifecycle_transaction_journal(guard.path(), journal));
  guard.disarm();

  auto committed = publish_and_commit(r, p, guard.path(), observer);
  if (committed) return committed;
  return resolve_failed_creation(r, p, guard.path(), journal, committed.error());
}

Result<CreateLayoutDirectoryReceipt, NativeError> create_project_directory_v2(
    const fs::path& root, std::string_view project_id, std::string_view folder_name,
    std::string_view expected_root_entry_token, const fs::path& app_state_path,
    std::string_view expected_app_state_revision, std::string_view app_state_text) {
  LayoutCreationRequest r;
  r.root = root;
  r.kind = LayoutMarkerKind::Project;
  r.id = project_id;
  r.folder_name = folder_name;
  r.expected_root_entry_token = expected_root_entry_token;
  r.expected_parent_entry_token = expected_root_entry_token;
  r.app_state_path = app_state_path;
  r.expected_app_state_revision = expected_app_state_revision;
  r.app_state_text = app_state_text;
  return create_layout_directory_transaction_with_observer(r, nullptr);
}

Result<CreateLayoutDirectoryReceipt, NativeError> create_group_directory_v2(
    const fs::path& root, std::string_view group_id, std::string_view folder_name,
    const std::optional<std::string>& project_id, std::string_view expected_root_entry_token,
    std::string_view expected_parent_path, std::string_view expected_parent_entry_token,
    const fs::path& app_state_path, std::string_view expected_app_state_revision, std::string_view app_state_text) {
  LayoutCreationRequest r;
  r.root = root;
  r.kind = LayoutMarkerKind::Group;
  r.id = group_id;
  r.folder_name = folder_name;
  r.parent_project_id = project_id;
  r.expected_root_entry_token = expected_root_entry_token;
  r.expected_parent_path = fs::path(std::string(expected_parent_path));
  r.expected_parent_entry_token = expected_parent_entry_token;
  r.app_state_path = app_state_path;
  r.expected_app_state_revision = expected_app_state_revision;
  r.app_state_text = app_state_text;
  return create_layout_directory_transaction_with_observer(r, nullptr);
}

}  // namespace velmar::project_layout
