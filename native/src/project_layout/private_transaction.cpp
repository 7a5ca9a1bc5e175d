/*
 * Private transaction folders live in the root's parent, and their names carry a digest of the
 * root, so a later scan can find them by name, mode and owner alone. Allocation returns an armed
 * guard that deletes the folder unless it is disarmed. Cleanup first renames a finished folder to
 * the cleanup prefix and then deletes it. Both scans build on prefixed_siblings: one passes over
 * most entries that are not private folders, the other refuses them. The managed-folder functions
 * at the end delete a folder only after inspection finds nothing in it but its own files.
 */
#include "project_layout/private_transaction.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "fs/atomic_write.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "fs/tree_removal.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {

// The digest depends on the exact display text, so allocation and recovery must be given the same
// spelling of the root; another spelling yields another prefix and the folders would not be found.
std::string root_digest(const fs::path& root) { return revision_for_bytes(display_path(root)).substr(0, 16); }


Result<UniqueFd, NativeError> open_folder(const fs::path& folder, const char* operation) {
  return open_layout_folder(folder, operation);
}

}  // namespace

// Opens the parent without links and removes the last name relative to that descriptor, so the
// tree is not looked up again by its full path. Returns 0 on success, otherwise the errno of the
// open or the removal.
int remove_tree_nofollow(const fs::path& path) {
  auto parent = open_without_links(path.parent_path(), O_RDONLY | O_DIRECTORY);
  if (!parent) return parent.error();
  auto removed = remove_tree_at(parent->get(), path.filename().native(), "Remove private transaction folder");
  return removed ? 0 : removed.error().err;
}

std::string lifecycle_transaction_prefix(const fs::path& root) {
  return ".velmar-layout-lifecycle-" + root_digest(root) + "-";
}

// Differs from the lifecycle prefix right after ".velmar-layout-", so a scan for one kind cannot
// match a folder of the other.
std::string layout_cleanup_prefix(const fs::path& root) { return ".velmar-layout-cleanup-" + root_digest(root) + "-"; }

// Moving a guard disarms its source, so one object at most deletes the folder. The errno is
// dropped because a destructor has nobody to return it to.
PrivateTransactionDirectory::~PrivateTransactionDirectory() {
  if (armed_) remove_tree_nofollow(path_);
}

Result<Ok, NativeError> ensure_transaction_parent_usable(const fs::path& root) {
  const fs::path parent = root.parent_path();
  struct stat root_st{}, parent_st{};
  if (::lstat(root.c_str(), &root_st) != 0) return fail(NativeError::io_errno("Inspect entry", root, errno));
  if (::lstat(parent.c_str(), &parent_st) != 0) return fail(NativeError::io_errno("Inspect entry", parent, errno));
  // Staged folders are renamed between the parent and the root; across two
  // file systems that rename cannot be atomic, so nothing may start.
  if (root_st.st_dev != parent_st.st_dev)
    return fail(migration_invalid("the Velmar root " + display_path(root) +
                                  " is on a different disk from the folder that holds it, where its private "
                                  "transaction folders must live"));
  // AT_EACCESS tests the effective user, the one the kernel checks when the folder is made. Making
  // an entry needs both write and search permission on the parent.
  if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return fail(migration_invalid("the folder that holds the Velmar root, " + display_path(parent) +
                                  ", is not writable, so no private transaction folder can be made beside the root"));
  return Ok{};
}

Result<PrivateTransactionDirectory, NativeError> allocate_lifecycle_transaction_directory(const fs::path& root) {
  if (!has_parent(root))
    return fail(migration_invalid("the Velmar root has no parent for lifecycle transaction recovery"));
  VELMAR_TRY_VOID(ensure_transaction_parent_usable(root));
  const fs::path parent = root.parent_path();
  constexpr const char* kCreate = "Create layout lifecycle transaction directory";
  VELMAR_TRY(UniqueFd dir, open_folder(parent, kCreate));
  // Mode 0700 is what lets the folder count as private_to_user in prefixed_siblings; a wider mode
  // would hide it from recovery or have it refused.
  VELMAR_TRY(std::string name, create_unique_directory(dir.get(), parent, lifecycle_transaction_prefix(root), kCreate, 0700));
  return PrivateTransactionDirectory(parent / name);
}

// Two steps, rename then delete, so that an interrupted deletion leaves a half-emptied folder
// under the cleanup prefix and not one that still looks like a pending transaction.
std::optional<fs::path> cleanup_private_transaction(const fs::path& root, const fs::path& folder) {
  if (!has_parent(folder)) return folder;
  const fs::path parent = folder.parent_path();
  // Once renamed out of its transaction prefix no recovery pass treats the
  // folder as pending; only its removal is left.
  auto report = [&](const NativeError& e) {
    // Used only before the rename has succeeded, so the folder still has its old name and that
    // path is what remains.
    std::fprintf(stderr, "Velmar: resolved layout transaction %s could not be sealed for cleanup: %s\n",
                 display_path(folder).c_str(), e.text().c_str());
    return folder;
  };
  auto dir = open_folder(parent, "Seal resolved Project-layout transaction");
  if (!dir) return report(dir.error());
  auto name = unused_name(dir->get(), parent, layout_cleanup_prefix(root), "project-layout path");
  if (!name) return report(name.error());
  const fs::path sealed = parent / *name;
  // unused_name only saw that the name was free at that moment; the no-replace rename fails if
  // something has taken it since, instead of overwriting it.
  if (auto moved = rename_noreplace(EntryAt{dir->get(), folder.filename().native(), folder},
                                    EntryAt{dir->get(), *name, sealed});
      !moved)
    return report(moved.error());
  // The rename is synced before anything is deleted. Otherwise a crash could bring back the
  // transaction name on a folder whose contents are already partly gone.
  sync_directory_fd_after_commit(dir->get(), parent, "Seal resolved Project-layout transaction");
  if (auto removed = remove_tree_at(dir->get(), *name, "Remove private transaction folder"); !removed) {
    std::fprintf(stderr, "Velmar: resolved layout transaction %s could not be removed: %s\n",
                 display_path(sealed).c_str(), os_error_text(removed.error().err).c_str());
    // The rename has happened, so the leftover is at the sealed path; the original path no longer
    // names it.
    return sealed;
  }
  sync_directory_fd_after_commit(dir->get(), parent, "Remove resolved Project-layout transaction");
  return std::nullopt;
}

namespace {

// An entry beside the root whose UTF-8 name begins with a prefix, with what
// it is.
struct PrefixedSibling {
  fs::path path;
  bool directory = false;
  // No permission bits for group or others, and owned by the effective user.
  bool private_to_user = false;
};

// Gathers facts and judges nothing: files, links and folders open to others are returned too, and
// each caller decides what they mean.
Result<std::vector<PrefixedSibling>, NativeError> prefixed_siblings(const fs::path& root, std::string_view prefix) {
  if (!has_parent(root)) return fail(migration_invalid("the Velmar root has no transaction parent"));
  const fs::path parent = root.parent_path();
  VELMAR_TRY(UniqueFd dir, open_folder(parent, "Scan Project-layout transactions"));
  VELMAR_TRY(auto names, list_layout_folder(parent, "Scan Project-layout transactions"));
  // Directory listings come in no fixed order; sorting makes callers meet the folders in the same
  // order on each run.
  std::sort(names.begin(), names.end());
  std::vector<PrefixedSibling> found;
  for (const auto& name : names) {
    if (!is_valid_utf8(name) || !name.starts_with(prefix)) continue;
    const fs::path entry = parent / name;
    struct stat st{};
    // An entry that cannot be inspected fails the whole scan, so a caller does not mistake a
    // partial list for a complete one.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(NativeError::io_errno("Inspect Project-layout transaction", entry, errno));
    // The stat did not follow links, so a link to a folder has directory false. For the mode test,
    // 0700 & 077 is 0 and passes, while 0750 & 077 is 050 and fails.
    found.push_back({entry, S_ISDIR(st.st_mode), (st.st_mode & 077) == 0 && st.st_uid == ::geteuid()});
  }
  return found;
}

NativeError not_private_transaction_error(const fs::path& folder) {
  return transaction_recovery_error(folder, "a reserved recovery path is not private to the current user");
}

}  // namespace

Result<std::vector<fs::path>, NativeError> pending_transaction_folders(const fs::path& root, std::string_view prefix,
                                                                       std::string_view journal_name) {
  VELMAR_TRY(auto siblings, prefixed_siblings(root, prefix));
  std::vector<fs::path> found;
  for (const auto& s : siblings) {
    if (!s.directory) continue;
    // A private folder is returned whether or not it holds a journal; the caller has to cope with
    // one that was left before its journal was written.
    if (s.private_to_user) {
      found.push_back(s.path);
      continue;
    }
    // A folder we may not look into (another user's) can hold no journal of
    // ours that we could act on: it is passed over like any other.
    const fs::path journal = s.path / journal_name;
    struct stat st{};
    // lstat succeeds for an entry of any type, even a dangling link, so the mere presence of the
    // journal name is enough to refuse.
    if (::lstat(journal.c_str(), &st) == 0) return fail(not_private_transaction_error(s.path));
    // ENOENT means no journal, and ENOTDIR that the folder was replaced since the scan. Other
    // errors leave the question open, so they stop the lookup.
    if (errno != ENOENT && errno != EACCES && errno != ENOTDIR)
      return fail(NativeError::io_errno("Inspect Project-layout transaction", journal, errno));
  }
  return found;
}

// Stricter than pending_transaction_folders: one file, link or non-private folder under the prefix
// fails the whole call, with or without a journal.
Result<std::vector<fs::path>, NativeError> matching_sibling_directories(const fs::path& root, std::string_view prefix) {
  VELMAR_TRY(auto siblings, prefixed_siblings(root, prefix));
  std::vector<fs::path> found;
  for (const auto& s : siblings) {
    if (!s.directory) return fail(transaction_recovery_error(s.path, "a reserved recovery path is not one real directory"));
    if (!s.private_to_user) return fail(not_private_transaction_error(s.path));
    found.push_back(s.path);
  }
  return found;
}

// Nothing is created or reserved, so whoever makes the entry must still refuse an existing one.
Result<fs::path, NativeError> allocate_unused_path(const fs::path& directory, std::string_view label) {
  VELMAR_TRY(UniqueFd dir, open_folder(directory, "Inspect temporary project-layout path"));
  VELMAR_TRY(std::string name,
             unused_name(dir.get(), directory, ".velmar-layout-" + std::string(label) + "-", "project-layout path"));
  return directory / name;
}

Result<EmptyManagedDirectoryContents, NativeError> inspect_empty_managed_directory(const fs::path& folder,
                                                                                   LayoutMarkerKind kind,
                                                                                   std::string_view id,
                                                                                   bool marker_required) {
  auto dir = open_without_links(folder, O_RDONLY | O_DIRECTORY);
  if (!dir) {
    // A link or a non-directory on the path is a layout fault and gets its own wording; other
    // errors are reported as plain I/O failures.
    if (dir.error() == ELOOP || dir.error() == ENOTDIR)
      return fail(migration_invalid("managed layout path " + display_path(folder) + " is not one real directory"));
    return fail(NativeError::io_errno("Inspect managed layout directory", folder, dir.error()));
  }
  VELMAR_TRY(auto names, list_layout_folder(folder, "Inspect managed layout contents"));
  EmptyManagedDirectoryContents contents;
  for (const auto& name : names) {
    const fs::path entry = folder / name;
    struct stat est{};
    if (::fstatat(dir->get(), name.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(NativeError::io_errno("Inspect managed layout entry", entry, errno));
    if (name == marker_file_name(kind)) {
      // The entry was inspected without following links, so a link named like the marker is
      // refused even if it points to a regular file.
      if (!S_ISREG(est.st_mode))
        return fail(migration_invalid("managed marker " + display_path(entry) + " is not one regular file"));
      contents.marker = entry;
    } else if (kind == LayoutMarkerKind::Project && name == ".velmar-pages.json") {
      if (!S_ISREG(est.st_mode))
        return fail(migration_invalid("Project pages " + display_path(entry) + " is not one regular file"));
      contents.pages = entry;
    } else {
      // A single unknown name ends the inspection. That includes a pages file when the kind is not
      // Project.
      return fail(migration_invalid("managed layout directory " + display_path(folder) + " is not empty"));
    }
  }
  if (marker_required && !contents.marker)
    return fail(migration_invalid("managed layout directory " + display_path(folder) + " has no marker"));
  // Runs even when the marker is optional: a marker that is present must match the kind and id.
  if (contents.marker) VELMAR_TRY_VOID(verify_marker_identity(folder, kind, id));
  return contents;
}

Result<Ok, NativeError> remove_private_empty_managed_directory(const fs::path& folder, LayoutMarkerKind kind,
                                                               std::string_view id) {
  // The marker is optional here, so a removal that stopped after unlinking the marker can be run
  // again on the bare folder.
  VELMAR_TRY(EmptyManagedDirectoryContents contents, inspect_empty_managed_directory(folder, kind, id, false));
  if (contents.pages) VELMAR_TRY_VOID(layout_unlink(*contents.pages, 0, "Remove private Project pages"));
  // The marker goes after the pages file, so if unlinking the pages fails the folder can still be
  // identified. The folder itself must come last, since AT_REMOVEDIR works only on an empty one.
  if (contents.marker) VELMAR_TRY_VOID(layout_unlink(*contents.marker, 0, "Remove private layout marker"));
  VELMAR_TRY_VOID(layout_unlink(folder, AT_REMOVEDIR, "Remove private empty layout directory"));
  if (has_parent(folder))
    sync_layout_folder_after_commit(folder.parent_path(), "Remove private empty layout directory");
  return Ok{};
}

}  // namespace velmar::project_layout
