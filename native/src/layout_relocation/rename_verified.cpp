/*
 * Renames a layout entry onto a free name or onto another spelling of itself, and rechecks a
 * relocation source against what was recorded about it. A rename first looks at the destination: a
 * free name is taken directly, a change of letter case goes through a temporary name, and anything
 * else found there is refused. The recheck puts a captured modification time back between two
 * identity checks and ends with the folder's marker.
 */
#include "layout_relocation/rename_verified.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/parent_rollback.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

constexpr const char* kRenameSync = "Rename layout directory";

// Moves through a free name beside the source: the destination is the
// source itself spelled in another letter case.
Result<Ok, NativeError> rename_case_only(const fs::path& source, const fs::path& destination) {
  // Renaming "Notes" to "notes" runs as "Notes" to a free temporary name, then from that name to
  // "notes". The temporary name lies in the source's folder, so a source without a parent is
  // refused before anything moves.
  if (!has_parent(source)) return fail(NativeError::invalid("Rename source has no parent"));
  VELMAR_TRY(fs::path temporary, allocate_unused_path(parent_of(source), "rename"));
  VELMAR_TRY_VOID(layout_rename_noreplace(source, temporary));
  auto placed = layout_rename_noreplace(temporary, destination);
  if (placed) return Ok{};
  // When the second step fails the entry sits under the temporary name, so it is moved back. If
  // that fails too, the error gives the temporary path, where the entry was left.
  if (auto back = layout_rename_noreplace(temporary, source); !back)
    return fail(NativeError::io_message("Restore failed layout rename", display_path(temporary),
                                        placed.error().text() + "; restore also failed: " + back.error().text()));
  return fail(std::move(placed).error());
}

}  // namespace

Result<Ok, NativeError> rename_verified(const fs::path& source, const fs::path& destination, ParentFlush flush) {
  if (same_path(source, destination)) return Ok{};
  struct stat st{};
  // lstat does not follow a link, so even a dangling link at the destination counts as occupied.
  if (::lstat(destination.c_str(), &st) == 0) {
    // Only the same entry under another spelling in the same folder may be
    // "renamed onto": anything else there is someone else's.
    if (!paths_resolve_to_same_entry(source, destination))
      return fail(NativeError::already_exists(display_path(destination)));
    if (has_parent(source) != has_parent(destination) ||
        (has_parent(source) && !same_path(parent_of(source), parent_of(destination))))
      return fail(NativeError::already_exists(display_path(destination)));
    VELMAR_TRY_VOID(rename_case_only(source, destination));
  } else if (errno != ENOENT) {
    // Only ENOENT shows the name to be free; another error, such as EACCES, stops before any
    // rename.
    return fail(NativeError::io_errno("Inspect layout rename destination", destination, errno));
  } else {
    VELMAR_TRY_VOID(layout_rename_noreplace(source, destination));
  }
  if (!has_parent(source)) return fail(NativeError::invalid("Rename source has no parent"));
  if (!has_parent(destination)) return fail(NativeError::invalid("Rename destination has no parent"));
  if (flush == ParentFlush::ByCaller) return Ok{};
  sync_layout_folder_after_commit(parent_of(source), kRenameSync);
  if (!same_path(parent_of(source), parent_of(destination)))
    sync_layout_folder_after_commit(parent_of(destination), kRenameSync);
  return Ok{};
}

Result<Ok, NativeError> revalidate_relocation_source(const fs::path& source, std::string_view expected_entry_token,
                                                     const DirectoryEntryIdentity& identity, LayoutMarkerKind kind,
                                                     std::string_view id,
                                                     const std::vector<DirectoryRollbackMetadata>& records) {
  // Identity is checked before the time is written, so a replaced entry is refused untouched. The
  // time goes back before the token is compared, so the comparison sees the restored state.
  VELMAR_TRY_VOID(verify_directory_entry_identity(source, identity));
  VELMAR_TRY_VOID(put_back_captured_time(source, expected_entry_token, records, "Restore relocation source metadata",
                                         "the relocation source has no restorable modification time"));
  VELMAR_TRY_VOID(verify_expected_token(source, expected_entry_token));
  VELMAR_TRY_VOID(verify_directory_entry_identity(source, identity));
  VELMAR_TRY_VOID(verify_marker_identity(source, kind, id));
  return Ok{};
}

}  // namespace velmar::layout_relocation
