#include "fs/atomic_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fs/alongside.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_extension.hpp"
#include "fs/path_locks.hpp"
#include "fs/path_syntax.hpp"
#include "fs/preserve_metadata.hpp"
#include "fs/write_kit.hpp"
#include "fs/write_permission.hpp"
#include "fs/written_texts.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

// Whole milliseconds of the modification time; empty before the epoch.
std::string modified_millis(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return "";
  return std::to_string(static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000ULL +
                        static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000ULL);
}

// Checked before the target's folder is looked at: an oversized text fails
// the same way wherever it was meant to go.
Result<Ok, NativeError> within_text_limit(std::string_view contents) {
  if (contents.size() > kMaxTextWrite) return fail(NativeError::limit_reached(kTextLimitText));
  return Ok{};
}

}  // namespace

// --- the text writer -------------------------------------------------------

Json to_json(const WriteReceipt& r) {
  return Json{{"revision", r.revision}, {"modifiedAt", r.modified_at}, {"entryToken", r.entry_token}};
}

namespace {

// The new text in its private temporary file beside `target`, complete
// and on the device, under no name anyone else uses.
struct Staged {
  TempFileGuard temp;
  // The published file's: the rename keeps kind, size, times, device and
  // inode, so its token and modification time are read here.
  struct stat st;
};

Result<Staged, NativeError> stage_text(const EntryAt& target, std::string_view contents) {
  // The replacing rename would not ask for the file's own permission.
  VELMAR_TRY_VOID(refuse_unwritable(target));
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(target.dir, target.shown.parent_path(), "write"));
  VELMAR_TRY_VOID(write_temporary(temp, contents));
  VELMAR_TRY(int fd, temp.file());
  // The final mode (and ACL) is given only now that the contents are
  // complete, and before the flush so that it is durable with them.
  VELMAR_TRY_VOID(apply_destination_metadata(fd, temp.path(), target));
  // The data must be on the device before any name points at it, or a crash
  // right after the rename could leave an empty or torn file.
  VELMAR_TRY_VOID(sync_temporary(temp));
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(NativeError::io_errno("Inspect entry", temp.path(), errno));
  return Staged{std::move(temp), st};
}

// The write of `contents` to `target`, an entry of an open folder.
Result<WriteReceipt, NativeError> write_text_at(const EntryAt& target, std::string_view contents,
                                                const std::optional<WritePrecondition>& precondition,
                                                const PathLock* held = nullptr) {
  const fs::path& path = target.shown;
  VELMAR_TRY_VOID(within_text_limit(contents));
  std::optional<PathLock> lock;
  if (!held) {
    VELMAR_TRY(PathLock taken, lock_path(path, "File write lock is poisoned"));
    lock.emplace(std::move(taken));
  }

  // The current file is read (and held against the precondition) beside the
  // writing of a large text; the reading thread uses this thread's buffer.
  std::string spare = take_spare_read_buffer();
  Alongside<Result<FileContents, NativeError>> checked(contents.size(), [&] {
    give_spare_read_buffer(std::move(spare));
    return check_precondition(target, precondition);
  });
  // Queued second: the publish needs the current file first, the receipt
  // only at the end. The copy kept for the next save's check is made here
  // too, off the saving thread.
  struct Written {
    std::string revision;
    std::optional<std::string> copy;
  };
  Alongside<Written> written(contents.size(),
                             [contents] { return Written{revision_for_bytes(contents), copy_to_remember(contents)}; });
  // A small text's conflict ends the write before anything is created. A
  // large text waits in its private temporary file, which a conflict
  // removes unpublished: either way the conflict is the error reported.
  std::optional<Result<FileContents, NativeError>> current;
  if (!checked.started()) {
    current.emplace(checked.get());
    if (!*current) return fail(std::move(*current).error());
  }
  auto staged = stage_text(target, contents);
  if (!current) current.emplace(checked.get());
  VELMAR_TRY(FileContents expected, std::move(*current));
  VELMAR_TRY(Staged ready, std::move(staged));
  TempFileGuard& temp = ready.temp;

  // Another process may have written since the precondition check.
  VELMAR_TRY(bool unchanged, expected.unchanged_at(target));
  if (!unchanged) {
    VELMAR_TRY(std::optional<std::string> again, file_revision_if_exists(target));
    return fail(NativeError::revision_conflict(display_path(path), std::move(again)));
  }

  const bool exclusive = precondition && precondition->kind == WritePrecondition::Kind::Absent;
  VELMAR_TRY_VOID(publish_temporary(temp, target, exclusive ? Publish::NoReplace : Publish::Replace));
  sync_directory_fd_after_commit(target.dir, path.parent_path(), "Publish text file");
  Written done = written.get();
  // The next save of this file is likely on condition of this revision.
  if (done.copy) remember_written_text(ready.st, std::move(*done.copy), done.revision);
  return WriteReceipt{std::move(done.revision), modified_millis(ready.st), entry_token_for_metadata(ready.st)};
}

Result<WriteReceipt, NativeError> write_text_by_path(const fs::path& path, std::string_view contents,
                                                     const std::optional<WritePrecondition>& precondition) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  VELMAR_TRY_VOID(validate_leaf(path));
  VELMAR_TRY_VOID(within_text_limit(contents));
  VELMAR_TRY(GrantedPath target, open_parent_by_path(path));
  return write_text_at(target.at(), contents, precondition);
}

}  // namespace

Result<Ok, NativeError> refuse_locked(const fs::path& path) {
  if (is_locked_path(path))
    return fail(NativeError::locked(display_path(path) + " is a locked file and can only be saved while unlocked"));
  return Ok{};
}

Result<WriteReceipt, NativeError> write_text_unchecked(const fs::path& path, std::string_view contents,
                                                       const std::optional<WritePrecondition>& precondition) {
  return write_text_by_path(path, contents, precondition);
}

Result<WriteReceipt, NativeError> atomic_write_text(const fs::path& path, std::string_view contents,
                                                    const std::optional<WritePrecondition>& precondition) {
  VELMAR_TRY_VOID(refuse_locked(path));
  return write_text_by_path(path, contents, precondition);
}

Result<WriteReceipt, NativeError> atomic_write_text(const GrantedPath& target, std::string_view contents,
                                                    const std::optional<WritePrecondition>& precondition) {
  VELMAR_TRY_VOID(refuse_locked(target.path));
  return write_text_at(target.at(), contents, precondition);
}

Result<WriteReceipt, NativeError> write_locked_ciphertext(const fs::path& path, std::string_view contents) {
  if (!is_locked_path(path)) return fail(NativeError::invalid("Ciphertext is only written to .mdlock files"));
  return write_text_by_path(path, contents, WritePrecondition::absent());
}

Result<WriteReceipt, NativeError> write_text_entry(const GrantedPath& target, std::string_view contents,
                                                   const std::optional<WritePrecondition>& precondition, TextKind kind,
                                                   const PathLock* held) {
  if (kind == TextKind::Plain) {
    VELMAR_TRY_VOID(refuse_locked(target.path));
  } else if (!is_locked_path(target.path)) {
    return fail(NativeError::invalid("Ciphertext is only written to .mdlock files"));
  }
  return write_text_at(target.at(), contents, precondition, held);
}

Result<Ok, NativeError> publish_new_text(const fs::path& target, std::string_view text) {
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  const std::string name = target.filename().native();
  if (name.empty() || name == "." || name == "..") return fail(NativeError::invalid("Destination has no file name"));

  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(parent, "write"));
  VELMAR_TRY_VOID(write_temporary(temp, text));
  VELMAR_TRY_VOID(sync_temporary(temp));
  VELMAR_TRY_VOID(publish_temporary(temp, EntryAt{temp.dir_fd(), name, target}, Publish::NoReplace));
  sync_directory_fd_after_commit(temp.dir_fd(), parent, "Publish text file");
  return Ok{};
}

}  // namespace velmar
