#include "organize/organize_recovery.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <unordered_set>

#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/layout_journal.hpp"
#include "organize/mutation_sentinel.hpp"
#include "organize/organize_journal.hpp"
#include "organize/path_rules.hpp"
#include "organize/recovery_copy.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/document_writes.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/lifecycle_journal_checks.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/utf8.hpp"

namespace velmar::organize {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

std::mutex listener_mutex;
LibraryRestoredListener restored_listener;

void report_unsynced_parent(const char* operation, const NativeError& e) {
  std::fprintf(stderr, "Velmar: %s: committed, but its parent directory could not be synced: %s\n", operation,
               e.text().c_str());
}

// Only the exact form the writer produces, bound to this root and folder.
Result<Ok, NativeError> validate_journal(const fs::path& root, const fs::path& tx, const OrganizeRecoveryJournal& j) {
  auto refuse = [&](const char* message) { return fail(transaction_recovery_error(tx, message)); };
  constexpr const char* kBinding = "the organize transaction journal does not bind to this exact root and state transition";
  if (j.schema_version != 3 || j.status != "prepared")
    return refuse("the organize transaction journal has an unsupported schema or state");
  if ((j.source_root_provenance && j.source_root_provenance->size() > 256) ||
      (j.recovery_root_provenance && j.recovery_root_provenance->size() > 256))
    return refuse("a bound recovery-root provenance value is unexpectedly large");
  const bool none = !j.source_provenance_manifest_revision && !j.recovery_provenance_manifest_revision;
  const bool both = j.source_provenance_manifest_revision && j.recovery_provenance_manifest_revision &&
                    is_lower_hex_digest(*j.source_provenance_manifest_revision) &&
                    is_lower_hex_digest(*j.recovery_provenance_manifest_revision) && !j.source_root_provenance &&
                    !j.recovery_root_provenance;
  if (!none && !both) return refuse("the organize transaction provenance bindings are invalid");
  if (j.root_path != display_path(root)) return refuse(kBinding);
  VELMAR_TRY(fs::path bound_root, exact_input_path(j.root_path));
  if (bound_root != root || !is_lower_hex_digest(j.mutation_id)) return refuse(kBinding);
  if (j.transaction_path != display_path(tx)) return refuse(kBinding);
  VELMAR_TRY(fs::path bound_tx, exact_input_path(j.transaction_path));
  if (bound_tx != tx) return refuse(kBinding);
  for (const auto* digest : {&j.expected_root_entry_token, &j.expected_app_state_revision, &j.new_app_state_revision,
                             &j.source_manifest_revision})
    if (!is_lower_hex_digest(*digest)) return refuse(kBinding);
  if (j.expected_app_state_revision == j.new_app_state_revision) return refuse(kBinding);
  VELMAR_TRY(std::string sentinel, organize_mutation_sentinel_bytes(j));
  if (organize_mutation_attribute(j).size() > 127 || sentinel.size() > 4096)
    return refuse("the organize mutation sentinel binding is invalid");
  VELMAR_TRY(fs::path recovery, exact_input_path(j.recovery_path));
  VELMAR_TRY(fs::path library, exact_input_path(j.recovery_library_path));
  const std::string recovery_name = recovery.filename().string();
  if (recovery.parent_path() != root.parent_path() || !is_valid_utf8(recovery_name) ||
      !recovery_name.starts_with(organize_recovery_prefix(root)) || library.parent_path() != recovery ||
      library.filename() != recovery_library_path(recovery, root).filename() || recovery == tx)
    return refuse("the organize recovery copy is not the transaction's exact generated sibling");
  if (j.projects.size() > kPlanItemLimit || j.groups.size() > kPlanItemLimit || j.document_writes.size() > kPlanItemLimit)
    return fail(NativeError::limit_reached("organize transactions are limited to 100000 items"));
  std::unordered_set<std::string> project_ids, group_ids;
  std::set<fs::path> project_folders, sources, destinations, documents;
  for (const auto& p : j.projects) {
    VELMAR_TRY_VOID(validate_id(p.project_id));
    VELMAR_TRY(fs::path folder, exact_input_path(p.folder_path));
    if (!has_utf8_name(folder)) return refuse("an organize Project path is not valid UTF-8");
    if (!project_ids.insert(p.project_id).second || !project_folders.insert(folder).second ||
        folder.parent_path() != root || !validate_folder_name(folder.filename().string(), LayoutMarkerKind::Project))
      return refuse("an organize Project is duplicated or outside the root");
  }
  for (const auto& g : j.groups) {
    VELMAR_TRY_VOID(validate_id(g.group_id));
    VELMAR_TRY(fs::path source, exact_input_path(g.source_path));
    VELMAR_TRY(fs::path destination, exact_input_path(g.destination_path));
    if (!group_ids.insert(g.group_id).second || !sources.insert(source).second ||
        !destinations.insert(destination).second || source == root || destination == root || !within(source, root) ||
        !within(destination, root) || !is_lower_hex_digest(g.expected_entry_token))
      return refuse("an organize Group is duplicated, unbound, or outside the root");
    for (const auto* side : {&source, &destination}) {
      if (!has_utf8_name(*side)) return refuse("an organize Group path is not valid UTF-8");
      VELMAR_TRY_VOID(validate_folder_name(side->filename().string(), LayoutMarkerKind::Group));
    }
    fs::path expected_parent = root;
    if (g.project_id) {
      auto it = std::find_if(j.projects.begin(), j.projects.end(), [&](const auto& p) { return p.project_id == *g.project_id; });
      if (it == j.projects.end()) return refuse("an organize Group names an unknown destination Project");
      expected_parent = fs::path(it->folder_path);
    }
    if (destination.parent_path() != expected_parent)
      return refuse("an organize Group destination does not match its Project");
  }
  if (j.remaps != remaps_of(j.groups)) return refuse("the organize transaction remap summary does not match its Group moves");
  for (const auto& w : j.document_writes) {
    VELMAR_TRY(fs::path path, exact_input_path(w.path));
    if (!is_lower_hex_digest(w.expected_revision) || !is_lower_hex_digest(w.new_revision) || path == root ||
        !within(path, root) || !is_supported_markdown_path(path) || !documents.insert(path).second)
      return refuse("an organize document is outside the root, duplicated, or not Markdown");
  }
  return Ok{};
}

void clean_up_transaction(const fs::path& root, const fs::path& tx) {
  if (auto left = cleanup_private_transaction(root, tx))
    std::fprintf(stderr, "Velmar: resolved organize transaction cleanup remains at %s\n", display_path(*left).c_str());
}

// The journal, or none when the folder never received one: a migration
// writes its journal into the folder before anything else, so a folder that
// holds something else but no journal is the user's and stays as it is.
Result<std::optional<OrganizeRecoveryJournal>, NativeError> read_journal(const fs::path& tx) {
  const fs::path path = tx / kTransactionJournalName;
  auto file = open_regular_file_nofollow(path);
  if (!file && file.error().code == NativeError::Code::NotFound) {
    VELMAR_TRY(bool removed, layout_relocation::cleanup_unstarted_transaction(tx));
    if (!removed) return std::optional<OrganizeRecoveryJournal>();
    if (auto synced = sync_layout_folder(tx.parent_path()); !synced)
      report_unsynced_parent("Remove unstarted organize transaction", synced.error());
    return std::optional<OrganizeRecoveryJournal>();
  }
  if (!file) return fail(file.error());
  struct stat st{};
  if (::fstat(file->get(), &st) != 0) return fail(NativeError::io_errno("Inspect organize transaction journal", path, errno));
  auto too_large = [] { return NativeError::limit_reached("organize transaction journals are limited to 67108864 bytes"); };
  if (static_cast<std::uint64_t>(st.st_size) > kOrganizeJournalLimit) return fail(too_large());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file->get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Read organize transaction journal", path, errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kOrganizeJournalLimit) return fail(too_large());
  }
  auto journal = parse_organize_journal(bytes);
  if (!journal) return fail(transaction_recovery_error(tx, "the organize transaction journal is malformed: " + journal.error()));
  return std::optional(std::move(*journal));
}

// A crash while the journal was being written leaves it cut short, beside
// at most the folder for document originals; the sentinel is set only after it is whole, so with no
// sentinel of any migration on the root nothing was changed and the folder
// can go. A folder holding anything beside it was never a migration's: the
// user's, left as it is.
Result<bool, NativeError> cut_short_before_any_change(const fs::path& root, const fs::path& tx) {
  VELMAR_TRY(auto names, list_layout_folder(tx, "Read organize transaction"));
  for (const auto& name : names)
    if (name != kTransactionJournalName && name != kDocumentOriginalsName) return true;
  VELMAR_TRY(bool marked, root_carries_any_mutation_sentinel(root));
  if (marked) return false;
  clean_up_transaction(root, tx);
  return true;
}

Result<std::vector<layout_relocation::RecoveryManifestEntry>, NativeError> capture_bound_organize_recovery_manifest(
    const fs::path& library, const fs::path& error_path, const OrganizeRecoveryJournal& j) {
  if (!j.recovery_provenance_manifest_revision)
    return layout_relocation::capture_recovery_manifest_with_root_provenance_and_xattr(library, j.recovery_root_provenance,
                                                                                     std::nullopt);
  VELMAR_TRY(auto manifest, layout_relocation::capture_recovery_manifest_partitioning_xattr(library, {}, true));
  if (manifest.provenance_manifest_revision != *j.recovery_provenance_manifest_revision)
    return fail(transaction_recovery_error(error_path,
                                           "the recovery copy's kernel-managed provenance no longer matches its journal"));
  return std::move(manifest.entries);
}

// Puts the verified copy at the root by one exchange; the interrupted
// library (with its sentinel) stays inside the recovery directory.
Result<Ok, NativeError> restore(const fs::path& root, const fs::path& tx, const fs::path& app_state,
                                const OrganizeRecoveryJournal& j) {
  const fs::path recovery(j.recovery_path);
  const fs::path library(j.recovery_library_path);
  struct stat st{};
  if (::lstat(recovery.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect organize recovery copy", recovery, errno));
  if (!S_ISDIR(st.st_mode)) return fail(transaction_recovery_error(recovery, "the organize recovery copy is not one real directory"));
  if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid())
    return fail(transaction_recovery_error(recovery, "the organize recovery copy is not private to the current user"));
  UniqueFd recovery_fd(::open(recovery.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!recovery_fd) return fail(NativeError::io_errno("Pin organize recovery directory", recovery, errno));
  VELMAR_TRY_VOID(verify_open_directory_path(recovery_fd.get(), recovery));
  if (library.filename().empty()) return fail(transaction_recovery_error(tx, "the recovery library path has no directory name"));
  VELMAR_TRY(UniqueFd library_fd, open_directory_at_nofollow(recovery_fd.get(), library.filename().string(), library,
                                                             "Pin organize recovery library"));
  VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), library));
  VELMAR_TRY_VOID(check_revision(recovery / kAppStateCopyName, j.expected_app_state_revision));
  VELMAR_TRY(auto copy, capture_bound_organize_recovery_manifest(library, tx, j));
  VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), library));
  if (layout_relocation::manifest_revision(copy) != j.source_manifest_revision)
    return fail(transaction_recovery_error(tx, "the verified pre-organize library copy no longer matches its journal"));
  VELMAR_TRY_VOID(check_revision(app_state, j.expected_app_state_revision));
  VELMAR_TRY_VOID(verify_open_directory_path(recovery_fd.get(), recovery));
  VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), library));
  VELMAR_TRY_VOID(swap_organize_recovery_directories(root, library));
  {
    std::lock_guard lock(listener_mutex);
    if (restored_listener) restored_listener(root);
  }
  VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), root));
  VELMAR_TRY(auto restored, capture_bound_organize_recovery_manifest(root, tx, j));
  VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), root));
  if (layout_relocation::manifest_revision(restored) != j.source_manifest_revision)
    return fail(transaction_recovery_error(tx, "the atomic organize rollback did not restore the verified source manifest"));
  return check_revision(app_state, j.expected_app_state_revision);
}

Result<Ok, NativeError> recover_one(const fs::path& root, const fs::path& tx, const fs::path& app_state) {
  auto journal = read_journal(tx);
  if (!journal && journal.error().message.starts_with("the organize transaction journal is malformed")) {
    VELMAR_TRY(bool settled, cut_short_before_any_change(root, tx));
    if (settled) return Ok{};
  }
  if (!journal) return fail(journal.error());
  if (!*journal) return Ok{};
  const OrganizeRecoveryJournal& j = **journal;
  VELMAR_TRY_VOID(validate_journal(root, tx, j));
  VELMAR_TRY(UniqueFd state, open_regular_file_nofollow(app_state));
  VELMAR_TRY(std::string current, revision_for_open_file(std::move(state), app_state));
  if (current == j.new_app_state_revision) {
    VELMAR_TRY_VOID(remove_organize_mutation_sentinel(root, j, true));
  } else if (current == j.expected_app_state_revision) {
    VELMAR_TRY_VOID(check_revision(app_state, j.expected_app_state_revision));
    VELMAR_TRY(bool interrupted, inspect_organize_mutation_sentinel(root, j));
    if (interrupted) VELMAR_TRY_VOID(restore(root, tx, app_state, j));
  } else {
    return fail(transaction_recovery_error(
        tx, "appstate.json matches neither the pre-organize nor committed revision (current " + current + ")"));
  }
  clean_up_transaction(root, tx);
  return Ok{};
}

}  // namespace

Result<Ok, NativeError> swap_organize_recovery_directories(const fs::path& root, const fs::path& recovery_library) {
  if (root.native().find('\0') != std::string::npos) return fail(migration_invalid("the Velmar root contains a NUL byte"));
  if (recovery_library.native().find('\0') != std::string::npos)
    return fail(migration_invalid("the recovery path contains a NUL byte"));
  constexpr const char* kSwap = "Atomically restore organize recovery copy";
  if (int err = fs_step(kSwap, [&] {
        return sys_errno([&] {
          return ::renameat2(AT_FDCWD, root.c_str(), AT_FDCWD, recovery_library.c_str(), RENAME_EXCHANGE);
        });
      }))
    return fail(NativeError::io_errno(kSwap, root, err));
  if (auto synced = sync_layout_folder(root.parent_path()); !synced) report_unsynced_parent("Restore pre-organize library", synced.error());
  if (auto synced = sync_layout_folder(recovery_library.parent_path()); !synced)
    report_unsynced_parent("Preserve interrupted organize library", synced.error());
  return Ok{};
}

Result<Ok, NativeError> recover_pending_organize_transactions_unlocked(const fs::path& root, const fs::path& app_state) {
  VELMAR_TRY(auto folders, pending_transaction_folders(root, organize_transaction_prefix(root), kTransactionJournalName));
  for (const auto& tx : folders) VELMAR_TRY_VOID(recover_one(root, tx, app_state));
  return Ok{};
}

void set_library_restored_listener(LibraryRestoredListener listener) {
  std::lock_guard lock(listener_mutex);
  restored_listener = std::move(listener);
}

}  // namespace velmar::organize
