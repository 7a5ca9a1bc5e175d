#pragma once
// The recovery copy made before an organize migration changes anything: a
// private directory beside the library holding an exact copy of it (proved
// equal to the library's manifest) and the app state as it was. Pinned by
// descriptors, so a directory swapped in through its path is noticed.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fs/file_system_flush.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "support/unique_fd.hpp"

namespace velmar::organize {

inline constexpr const char* kAppStateCopyName = "appstate.before-organize.json";

// Removes its directory while `keep` is clear and its path still names it.
struct PendingRecovery {
  std::filesystem::path path;
  std::optional<std::string> provenance_manifest_revision;
  UniqueFd directory_fd;
  UniqueFd library_fd;
  std::string method = "full_copy";  // "apfs_clone" is a clone this system never makes
  bool keep = false;
  // The flush of the copy's file system, under way once the copy is made
  // (see wait_recovery_copy_flushed).
  FileSystemFlush flushed;

  PendingRecovery(std::filesystem::path p, UniqueFd dir) : path(std::move(p)), directory_fd(std::move(dir)) {}
  PendingRecovery(PendingRecovery&& other) noexcept;
  PendingRecovery(const PendingRecovery&) = delete;
  PendingRecovery& operator=(const PendingRecovery&) = delete;
  PendingRecovery& operator=(PendingRecovery&&) = delete;
  ~PendingRecovery();
};

// "Velmar — Organize Recovery {16 hex digits of the root's digest}-".
std::string organize_recovery_prefix(const std::filesystem::path& root);

// Bytes a full copy needs free: the data, a block per entry and a tenth of
// the data but at least 64 MiB, saturating.
std::uint64_t required_recovery_bytes(const std::vector<layout_relocation::RecoveryManifestEntry>& entries);

// The bytes are hashed as they are copied, into `revisions`: the copy is
// proved by its metadata and those hashes, and is not read back. Its flush
// is left under way.
Result<PendingRecovery, NativeError> create_recovery_copy(
    const std::filesystem::path& root, const std::vector<layout_relocation::RecoveryManifestEntry>& source_entries,
    std::string_view app_state_text, RevisionCache& revisions);
// Waits for the copy's flush: the copy is on the device only once this
// answers, and must be before the first change that recovery would undo
// with it. Later calls answer at once.
Result<Ok, NativeError> wait_recovery_copy_flushed(PendingRecovery& pending);
// Reads again only the files whose status changed, or had not settled,
// since they were copied or last read.
Result<Ok, NativeError> verify_prepared_recovery_copy(
    const PendingRecovery& pending, const std::filesystem::path& root,
    const std::vector<layout_relocation::RecoveryManifestEntry>& source_entries, std::string_view app_state_revision,
    RevisionCache& revisions);

Result<UniqueFd, NativeError> open_directory_at_nofollow(int directory_fd, const std::string& name,
                                                         const std::filesystem::path& path, const char* operation);
// `path` still names, without a final link, the directory `fd` holds.
Result<Ok, NativeError> verify_open_directory_path(int fd, const std::filesystem::path& path);

}  // namespace velmar::organize
