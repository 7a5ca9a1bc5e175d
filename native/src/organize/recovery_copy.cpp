#include "organize/recovery_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "fs/file_system_flush.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "fs/tree_copy.hpp"
#include "fs/write_kit.hpp"
#include "organize/organize_journal.hpp"
#include "organize/private_folder.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::organize {

namespace fs = std::filesystem;
using namespace project_layout;
using layout_relocation::RecoveryManifestEntry;

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string debug_form(const RecoveryManifestEntry& e) {
  return "RecoveryManifestEntry { relative_path: \"" + e.relative_path + "\", kind: " +
         (e.directory ? "Directory" : "File") + ", size: " + std::to_string(e.size) + ", revision: " +
         (e.directory ? std::string("None") : "Some(\"" + e.revision + "\")") + ", mode: " + std::to_string(e.mode) +
         ", uid: " + std::to_string(e.uid) + ", gid: " + std::to_string(e.gid) +
         ", modified_seconds: " + std::to_string(e.modified_seconds) +
         ", modified_nanoseconds: " + std::to_string(e.modified_nanoseconds) + ", extended_attributes_revision: \"" +
         e.attributes_revision + "\" }";
}

std::string first_difference(const std::vector<RecoveryManifestEntry>& source,
                             const std::vector<RecoveryManifestEntry>& copy) {
  for (std::size_t i = 0; i < source.size() && i < copy.size(); ++i)
    if (source[i] != copy[i]) return "source " + debug_form(source[i]) + "; copy " + debug_form(copy[i]);
  return "source has " + std::to_string(source.size()) + " entries; copy has " + std::to_string(copy.size()) + " entries";
}

Result<Ok, NativeError> ensure_free_space(const fs::path& recovery, const std::vector<RecoveryManifestEntry>& entries) {
  struct statvfs vfs{};
  if (::statvfs(recovery.c_str(), &vfs) != 0)
    return fail(NativeError::io_errno("Inspect recovery-destination free space", recovery, errno));
  const unsigned __int128 product = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
  const std::uint64_t available = product > std::numeric_limits<std::uint64_t>::max()
                                      ? std::numeric_limits<std::uint64_t>::max()
                                      : static_cast<std::uint64_t>(product);
  const std::uint64_t required = required_recovery_bytes(entries);
  if (available < required)
    return fail(NativeError::limit_reached("a full recovery copy requires at least " + std::to_string(required) +
                                           " free bytes, but only " + std::to_string(available) + " are available"));
  return Ok{};
}

// Refused before the copy is read back, as putting such a time back would be.
Result<Ok, NativeError> ensure_times_restorable(const std::vector<RecoveryManifestEntry>& entries) {
  for (const auto& e : entries)
    if (e.modified_seconds < 0 || e.modified_nanoseconds > 999999999)
      return fail(migration_invalid("a pre-migration modification time cannot be restored exactly"));
  return Ok{};
}

}  // namespace

PendingRecovery::PendingRecovery(PendingRecovery&& other) noexcept
    : path(std::move(other.path)),
      provenance_manifest_revision(std::move(other.provenance_manifest_revision)),
      directory_fd(std::move(other.directory_fd)),
      library_fd(std::move(other.library_fd)),
      method(std::move(other.method)),
      keep(std::exchange(other.keep, true)),
      flushed(std::move(other.flushed)) {}

PendingRecovery::~PendingRecovery() {
  // Only while the path still names the folder made here: a folder swapped
  // in through that path is someone else's and is never removed.
  if (!keep && !path.empty() && directory_fd && verify_open_directory_path(directory_fd.get(), path))
    remove_tree_nofollow(path);
}

std::string organize_recovery_prefix(const fs::path& root) {
  return "Velmar \u2014 Organize Recovery " + revision_for_bytes(display_path(root)).substr(0, 16) + "-";
}

std::uint64_t required_recovery_bytes(const std::vector<RecoveryManifestEntry>& entries) {
  std::uint64_t data = 0;
  for (const auto& e : entries) data = saturating_add(data, e.size);
  const unsigned __int128 blocks = static_cast<unsigned __int128>(entries.size()) * 4096;
  const std::uint64_t per_entry = blocks > std::numeric_limits<std::uint64_t>::max()
                                      ? std::numeric_limits<std::uint64_t>::max()
                                      : static_cast<std::uint64_t>(blocks);
  return saturating_add(saturating_add(data, per_entry), std::max<std::uint64_t>(data / 10, 67108864));
}

Result<UniqueFd, NativeError> open_directory_at_nofollow(int directory_fd, const std::string& name, const fs::path& path,
                                                         const char* operation) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return fail(migration_invalid("a recovery-copy directory name is not one path component"));
  if (name.find('\0') != std::string::npos)
    return fail(migration_invalid("a recovery-copy directory name contains a NUL byte"));
  UniqueFd fd(::openat(directory_fd, name.c_str(), kDirFlags));
  if (!fd) return fail(NativeError::io_errno(operation, path, errno));
  return fd;
}

Result<Ok, NativeError> verify_open_directory_path(int fd, const fs::path& path) {
  struct stat held{}, named{};
  if (::fstat(fd, &held) != 0) return fail(NativeError::io_errno("Inspect pinned recovery directory", path, errno));
  if (::lstat(path.c_str(), &named) != 0) return fail(NativeError::io_errno("Inspect recovery directory path", path, errno));
  if (!S_ISDIR(named.st_mode) || held.st_dev != named.st_dev || held.st_ino != named.st_ino)
    return fail(transaction_recovery_error(path, "a pinned recovery directory was replaced through its path"));
  return Ok{};
}

Result<PendingRecovery, NativeError> create_recovery_copy(const fs::path& root,
                                                          const std::vector<RecoveryManifestEntry>& source_entries,
                                                          std::string_view app_state_text, RevisionCache& revisions) {
  if (!has_parent(root)) return fail(migration_invalid("the Velmar root has no parent for a recovery copy"));
  const fs::path parent = root.parent_path();
  constexpr const char* kCreate = "Create Project-layout recovery directory";
  VELMAR_TRY(UniqueFd parent_fd, open_layout_folder(parent, kCreate));
  VELMAR_TRY(std::string name, create_private_folder(parent_fd.get(), parent, organize_recovery_prefix(root), kCreate,
                                                     "a unique recovery directory could not be allocated",
                                                     visible_name_suffix));
  const fs::path recovery = parent / name;
  UniqueFd pinned(::openat(parent_fd.get(), name.c_str(), kDirFlags));
  if (!pinned) {
    const int err = errno;
    ::unlinkat(parent_fd.get(), name.c_str(), AT_REMOVEDIR);
    return fail(NativeError::io_errno("Pin Project-layout recovery directory", recovery, err));
  }
  VELMAR_TRY_VOID(verify_open_directory_path(pinned.get(), recovery));
  PendingRecovery pending(recovery, std::move(pinned));

  const fs::path library = recovery_library_path(recovery, root);
  VELMAR_TRY_VOID(ensure_free_space(recovery, source_entries));
  std::size_t deepest = 0;
  for (const auto& e : source_entries) deepest = std::max(deepest, layout_relocation::entry_depth(e));
  VELMAR_TRY_VOID(copy_tree_exact(root, pending.directory_fd.get(), library, "Create full Project-layout recovery copy",
                                  deepest, &revisions));
  pending.method = "full_copy";
  VELMAR_TRY(UniqueFd library_fd, open_directory_at_nofollow(pending.directory_fd.get(), library.filename().string(),
                                                             library, "Pin recovery library copy"));
  VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), library));
  // Written unflushed beside the copy: the copy's flush puts it, the copy
  // and the recovery folder's own entry on the device at once, and nothing
  // written meanwhile waits behind a flush of its own.
  constexpr const char* kStateCopy = "Create app-state recovery copy";
  VELMAR_TRY_VOID(create_new_file(EntryAt{pending.directory_fd.get(), kAppStateCopyName, recovery / kAppStateCopyName},
                                  app_state_text, {kStateCopy, kStateCopy, ""}));
  // One flush of the file system holding the copy puts every file and folder
  // of it on the device, with the recovery folder, its entry beside the
  // library (a folder made here is on its parent's file system) and the old
  // app state. The copy refused links and special files as it went (and the
  // capture that follows refuses them again), so it is not walked once more
  // just to flush it. The flush goes on while the copy's times are restored,
  // it is read back, the journal is written and both trees are looked at
  // once more: those only read the copy, set times the flush would not have
  // covered either, or flush what they write themselves, and nothing relies
  // on the copy being on the device until the library's first change. It is
  // made through the recovery folder's descriptor, opened before the copy's
  // first write: a write-back error that another flush of this file system
  // took in first is still answered to a descriptor opened before it, never
  // to one opened after.
  pending.flushed = FileSystemFlush::start(pending.directory_fd.get(), library, "Sync recovery file");
  VELMAR_TRY_VOID(ensure_times_restorable(source_entries));
  // The copy set every time as it went, so it is read back first, and only
  // a copy that differs has the library's times put back and is read again:
  // either way the entries compared below are the copy as it now is.
  VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), library));
  VELMAR_TRY(auto copy, layout_relocation::capture_recovery_manifest_partitioning_xattr(library, {}, true, &revisions));
  if (copy.entries != source_entries) {
    VELMAR_TRY_VOID(layout_relocation::restore_recovery_manifest_metadata(library, source_entries));
    VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), library));
    VELMAR_TRY(copy, layout_relocation::capture_recovery_manifest_partitioning_xattr(library, {}, true, &revisions));
  }
  pending.provenance_manifest_revision = copy.provenance_manifest_revision;
  VELMAR_TRY_VOID(verify_open_directory_path(library_fd.get(), library));
  if (copy.entries != source_entries)
    return fail(migration_invalid("the recovery copy did not preserve the exact source manifest apart from its "
                                  "separately bound kernel-managed provenance (" +
                                  first_difference(source_entries, copy.entries) + ")"));
  pending.library_fd = std::move(library_fd);
  return pending;
}

Result<Ok, NativeError> wait_recovery_copy_flushed(PendingRecovery& pending) { return pending.flushed.wait(); }

Result<Ok, NativeError> verify_prepared_recovery_copy(const PendingRecovery& pending, const fs::path& root,
                                                      const std::vector<RecoveryManifestEntry>& source_entries,
                                                      std::string_view app_state_revision, RevisionCache& revisions) {
  const fs::path library = recovery_library_path(pending.path, root);
  const fs::path state_copy = pending.path / kAppStateCopyName;
  VELMAR_TRY_VOID(verify_open_directory_path(pending.directory_fd.get(), pending.path));
  if (!pending.library_fd)
    return fail(transaction_recovery_error(library, "the verified recovery-library descriptor was not retained"));
  VELMAR_TRY_VOID(verify_open_directory_path(pending.library_fd.get(), library));
  VELMAR_TRY_VOID(check_revision(state_copy, app_state_revision));
  VELMAR_TRY(auto copy, layout_relocation::capture_recovery_manifest_partitioning_xattr(library, {}, true, &revisions));
  if (!pending.provenance_manifest_revision || *pending.provenance_manifest_revision != copy.provenance_manifest_revision)
    return fail(transaction_recovery_error(library, "the recovery copy's kernel-managed provenance changed before mutation"));
  VELMAR_TRY_VOID(verify_open_directory_path(pending.directory_fd.get(), pending.path));
  VELMAR_TRY_VOID(verify_open_directory_path(pending.library_fd.get(), library));
  if (copy.entries != source_entries)
    return fail(transaction_recovery_error(library, "the recovery copy changed after its initial verification"));
  return check_revision(state_copy, app_state_revision);
}

}  // namespace velmar::organize
