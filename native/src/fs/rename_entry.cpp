#include "fs/rename_entry.hpp"

#include <sys/stat.h>

#include "fs/atomic_write.hpp"
#include "fs/path_locks.hpp"
#include "fs/path_syntax.hpp"
#include "fs/real_path.hpp"
#include "fs/revision.hpp"

namespace velmar {

namespace fs = std::filesystem;

Json to_json(const RenameReceipt& r) {
  return Json{{"oldPath", r.old_path}, {"newPath", r.new_path}, {"entryToken", r.entry_token}};
}

namespace {
// Two names in one folder for one entry: only a change of letter case.
Result<Ok, NativeError> rename_through_temporary(const fs::path& source, const fs::path& destination) {
  VELMAR_TRY(fs::path temp, temporary_rename_path(source.parent_path()));
  VELMAR_TRY_VOID(rename_noreplace(source, temp));
  auto second = rename_noreplace(temp, destination);
  if (second) return Ok{};
  auto restore = rename_noreplace(temp, source);
  if (restore) return fail(std::move(second).error());
  return fail(NativeError::io_message("Restore failed rename", display_path(temp),
                                      second.error().text() + "; restore also failed: " + restore.error().text()));
}
}  // namespace

Result<RenameReceipt, NativeError> rename_entry(const fs::path& source, const fs::path& destination,
                                                const std::optional<std::string>& expected_token) {
  VELMAR_TRY_VOID(validate_absolute_path(source));
  VELMAR_TRY_VOID(validate_absolute_path(destination));
  VELMAR_TRY_VOID(validate_leaf(destination));
  fs::path source_parent = source.parent_path();
  if (source_parent.empty() || source_parent == source)
    return fail(NativeError::invalid("File has no parent directory"));
  fs::path destination_parent = destination.parent_path();
  if (destination_parent.empty() || destination_parent == destination)
    return fail(NativeError::invalid("Rename target has no parent directory"));

  VELMAR_TRY(PathLock lock, lock_path(source_parent, "Rename lock is poisoned"));
  if (!exists_followed(source)) return fail(NativeError::not_found(display_path(source)));
  VELMAR_TRY(std::string token, entry_token(source));
  if (expected_token && *expected_token != token)
    return fail(NativeError::revision_conflict(display_path(source), token));

  if (!exists_followed(destination)) {
    VELMAR_TRY_VOID(rename_noreplace(source, destination));
  } else if (paths_equal(source_parent.native(), destination_parent.native()) &&
             paths_resolve_to_same_entry(source, destination)) {
    VELMAR_TRY_VOID(rename_through_temporary(source, destination));
  } else {
    return fail(NativeError::already_exists(display_path(destination)));
  }

  sync_directory_after_commit(source_parent, "Rename entry");
  if (!paths_equal(source_parent.native(), destination_parent.native()))
    sync_directory_after_commit(destination_parent, "Rename entry");
  return RenameReceipt{display_path(source), display_path(destination), std::move(token)};
}

}  // namespace velmar
