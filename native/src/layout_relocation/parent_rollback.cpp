/*
 * Proves that folders are still the ones recorded and gives them their modification times back.
 * Identity and entry token are separate tests: identity tells whether the path still names the
 * same folder, while the token also changes when the folder's time does. The functions that set
 * times therefore check identity first, and the verify functions check identity alone and change
 * nothing. Each function returns at its first failure, so records after that one are not visited.
 */
#include "layout_relocation/parent_rollback.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/unique_fd.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

Result<Ok, NativeError> set_folder_modified_time(const fs::path& folder, std::int64_t seconds,
                                                 std::uint32_t nanoseconds, const char* operation) {
  VELMAR_TRY(UniqueFd dir, open_layout_folder(folder, operation));
  // UTIME_OMIT leaves the access time as it is; only the second element, the modification time, is
  // written.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (int err = fs_step(operation, [&] { return sys_errno([&] { return ::futimens(dir.get(), times); }); }))
    return fail(NativeError::io_errno(operation, folder, err));
  return Ok{};
}

Result<Ok, NativeError> put_back_captured_time(const fs::path& folder, std::string_view expected_token,
                                               const std::vector<DirectoryRollbackMetadata>& records,
                                               const char* operation, const char* timeless) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect entry", folder, errno));
  // An unchanged token needs neither a record nor a write, so an empty record list is fine in this
  // case.
  if (entry_token_for_metadata(st) == expected_token) return Ok{};
  const DirectoryRollbackMetadata* found = nullptr;
  // Path and token must both match. A record of the same folder captured under another token is
  // passed over, since its time would not bring back the expected token.
  for (const auto& r : records)
    if (!found && same_path(r.path, folder) && r.entry_token == expected_token) found = &r;
  if (!found) return fail(NativeError::revision_conflict(display_path(folder), entry_token_for_metadata(st)));
  // Another folder may have been put at this path since the capture; it must not be given the old
  // folder's time.
  VELMAR_TRY_VOID(verify_directory_entry_identity(folder, found->identity));
  if (!found->modified_seconds) return fail(migration_invalid(timeless));
  return set_folder_modified_time(folder, *found->modified_seconds, found->modified_nanoseconds, operation);
}

Result<Ok, NativeError> restore_parent_rollback_metadata(const std::vector<DirectoryRollbackMetadata>& records) {
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    VELMAR_TRY_VOID(verify_directory_entry_identity(it->path, it->identity));
    // A record without a time skips only the write. Its identity and token are still checked
    // below, so it passes only if the folder's token is as captured.
    if (it->modified_seconds)
      VELMAR_TRY_VOID(set_folder_modified_time(it->path, *it->modified_seconds, it->modified_nanoseconds,
                                               "Restore Group parent metadata"));
    // The time was set through a descriptor opened by path, so identity is proved again to show
    // that the path still names the recorded folder.
    VELMAR_TRY_VOID(verify_directory_entry_identity(it->path, it->identity));
    VELMAR_TRY_VOID(verify_expected_token(it->path, it->entry_token));
  }
  return Ok{};
}

Result<Ok, NativeError> verify_parent_rollback_identities(const std::vector<DirectoryRollbackMetadata>& records) {
  for (const auto& r : records) VELMAR_TRY_VOID(verify_directory_entry_identity(r.path, r.identity));
  return Ok{};
}

Result<DirectoryEntryIdentity, NativeError> journal_directory_identity_at(
    const std::vector<JournalDirectoryMetadata>& records, const fs::path& path) {
  for (const auto& r : records)
    if (paths_equal(r.path, path.native())) return r.identity;
  // A path with no record is an error, so a caller cannot mistake a gap in the journal for a
  // folder that passed.
  return fail(migration_invalid("the transaction journal has no filesystem identity for " + display_path(path)));
}

Result<Ok, NativeError> verify_layout_relocation_parent_identities(const LayoutTransactionJournal& journal) {
  std::vector<fs::path> checked;
  for (const auto& text : {journal.source_path, journal.destination_path}) {
    VELMAR_TRY(fs::path path, exact_input_path(text));
    if (!has_parent(path)) continue;
    const fs::path parent = parent_of(path);
    // A move within one folder, such as /r/a to /r/b, has /r as both parents, and it is looked up
    // and verified once.
    bool seen = false;
    for (const auto& c : checked) seen = seen || same_path(c, parent);
    if (seen) continue;
    checked.push_back(parent);
    VELMAR_TRY(DirectoryEntryIdentity identity, journal_directory_identity_at(journal.directory_metadata, parent));
    VELMAR_TRY_VOID(verify_directory_entry_identity(parent, identity));
  }
  return Ok{};
}

Result<Ok, NativeError> verify_relocation_rollback_parent_identities(const std::vector<DirectoryRollbackMetadata>& records,
                                                                     const fs::path& source,
                                                                     const fs::path& destination) {
  struct stat st{};
  // A source that cannot be found is taken to mean that the entry, with the folders captured
  // inside it, stands at the destination.
  const bool source_gone = ::lstat(source.c_str(), &st) != 0;
  for (const auto& r : records) {
    fs::path where = r.path;
    if (source_gone && path_starts_with(r.path.native(), source.native())) {
      const auto all = path_components(r.path.native());
      where = destination;
      // Components after the source's own are appended to the destination. With source /r/a and
      // destination /r/p/a, a record for /r/a/x is looked for at /r/p/a/x, and one for /r/a itself
      // at /r/p/a. A record for /r lies outside the source and keeps its path.
      for (std::size_t i = path_components(source.native()).size(); i < all.size(); ++i) where /= std::string(all[i]);
    }
    VELMAR_TRY_VOID(verify_directory_entry_identity(where, r.identity));
  }
  return Ok{};
}

}  // namespace velmar::layout_relocation
