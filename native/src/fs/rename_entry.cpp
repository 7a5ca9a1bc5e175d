/*
 * Renames one file or folder relative to opened parent folders and reports both paths with the
 * entry token. The path form validates the texts, opens both parents and hands over to the form
 * for opened folders. That one locks the source folder, checks the token, then chooses a direct
 * rename, a two-step rename or a refusal. Folder syncs come last, once the rename already stands.
 */
#include "fs/rename_entry.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/path_locks.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"

namespace velmar {

namespace fs = std::filesystem;

Json to_json(const RenameReceipt& r) {
  return Json{{"oldPath", r.old_path}, {"newPath", r.new_path}, {"entryToken", r.entry_token}};
}

namespace {

// The entry with links followed, as the page sees it; nullopt when absent.
std::optional<struct stat> stat_followed(const EntryAt& e) {
  struct stat st{};
  // Flag 0 follows links, so a dangling link counts as absent, and so does an entry that cannot be
  // inspected for some other reason.
  if (::fstatat(e.dir, e.name.c_str(), &st, 0) != 0) return std::nullopt;
  return st;
}

// Compares device and inode of the open descriptors, so two spellings of one folder match. A
// failed fstat counts as two different folders.
bool same_folder(const GrantedPath& a, const GrantedPath& b) {
  struct stat sa{}, sb{};
  return ::fstat(a.dir.get(), &sa) == 0 && ::fstat(b.dir.get(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Two names in one folder for one entry: only a change of letter case.
Result<Ok, NativeError> rename_through_temporary(const EntryAt& source, const EntryAt& destination) {
  VELMAR_TRY(std::string name, temporary_rename_name(source.dir, source.shown.parent_path()));
  EntryAt temp{source.dir, name, source.shown.parent_path() / name};
  VELMAR_TRY_VOID(rename_noreplace(source, temp));
  auto second = rename_noreplace(temp, destination);
  if (second) return Ok{};
  // The entry now sits under the temporary name, so the old name is put back. If that fails too,
  // the error names the temporary path, where the entry can still be found.
  auto restore = rename_noreplace(temp, source);
  if (restore) return fail(std::move(second).error());
  return fail(NativeError::io_message("Restore failed rename", display_path(temp.shown),
                                      second.error().text() + "; restore also failed: " + restore.error().text()));
}

}  // namespace

Result<RenameReceipt, NativeError> rename_entry(const GrantedPath& source, const GrantedPath& destination,
                                                const std::optional<std::string>& expected_token) {
  VELMAR_TRY_VOID(validate_leaf(destination.path));
  VELMAR_TRY(PathLock lock, lock_path(source.parent_path(), "Rename lock is poisoned"));
  auto source_st = stat_followed(source.at());
  if (!source_st) return fail(NativeError::not_found(display_path(source.path)));
  // The token covers kind, size, modification time, device and inode but not the name, so the
  // value taken before the rename still fits the receipt.
  VELMAR_TRY(std::string token, entry_token(source.at()));
  if (expected_token && *expected_token != token)
    return fail(NativeError::revision_conflict(display_path(source.path), token));

  const bool one_folder = same_folder(source, destination);
  auto destination_st = stat_followed(destination.at());
  if (!destination_st) {
    VELMAR_TRY_VOID(rename_noreplace(source.at(), destination.at()));
  } else if (one_folder && destination_st->st_dev == source_st->st_dev && destination_st->st_ino == source_st->st_ino) {
    // Going from notes.md to Notes.md on a case-insensitive volume finds the source's own inode at
    // the destination, which a direct no-replace rename would take for an occupied name.
    VELMAR_TRY_VOID(rename_through_temporary(source.at(), destination.at()));
  } else {
    return fail(NativeError::already_exists(display_path(destination.path)));
  }

  sync_directory_fd_after_commit(source.dir.get(), source.parent_path(), "Rename entry");
  if (!one_folder) sync_directory_fd_after_commit(destination.dir.get(), destination.parent_path(), "Rename entry");
  return RenameReceipt{display_path(source.path), display_path(destination.path), std::move(token)};
}

Result<RenameReceipt, NativeError> rename_entry(const fs::path& source, const fs::path& destination,
                                                const std::optional<std::string>& expected_token) {
  VELMAR_TRY_VOID(validate_absolute_path(source));
  VELMAR_TRY_VOID(validate_absolute_path(destination));
  VELMAR_TRY_VOID(validate_leaf(destination));
  if (!has_parent(source)) return fail(NativeError::invalid("File has no parent directory"));
  VELMAR_TRY(GrantedPath from, open_parent_by_path(source));
  VELMAR_TRY(GrantedPath to, open_parent_by_path(destination));
  return rename_entry(from, to, expected_token);
}

}  // namespace velmar
