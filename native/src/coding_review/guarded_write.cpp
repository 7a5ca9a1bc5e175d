#include "coding_review/guarded_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "coding_review/file_bytes.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_locks.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "fs/preserve_metadata.hpp"

namespace velmar::coding_review {
namespace {

constexpr const char* kLockPoisoned = "Coding write lock unavailable";

Result<Ok, NativeError> expect(const ResolvedPath& at, const std::optional<std::string>& current,
                               const std::optional<std::string>& expected) {
  if (current == expected) return Ok{};
  return fail(NativeError::revision_conflict(display_path(at.shown), current));
}

// A failed write or flush of the staged bytes names the file being edited,
// not its temporary stand-in, which is gone by the time anyone reads it.
Result<Ok, NativeError> staged(Result<Ok, NativeError> step, const ResolvedPath& to) {
  if (step || step.error().code != NativeError::Code::IoError) return step;
  NativeError e = std::move(step).error();
  e.io_path = display_path(to.shown);
  return fail(std::move(e));
}

}  // namespace

Result<std::optional<std::string>, NativeError> revision_at(const ResolvedPath& at, const char* inspect_operation) {
  struct stat st{};
  if (::fstatat(at.parent.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(NativeError::io_errno(inspect_operation, at.shown, errno));
  }
  VELMAR_TRY(std::string bytes, bytes_at(at.parent.get(), at.name, at.shown));
  return std::optional<std::string>(revision_for_bytes(bytes));
}

Result<Ok, NativeError> write_bytes(const ResolvedPath& to, std::string_view bytes,
                                    const std::optional<std::string>& expected, std::optional<mode_t> new_mode) {
  VELMAR_TRY(PathLock lock, lock_path(to.shown, kLockPoisoned));
  VELMAR_TRY(std::optional<std::string> current, revision_at(to, "Inspect coding destination"));
  VELMAR_TRY_VOID(expect(to, current, expected));

  const std::filesystem::path folder = to.shown.parent_path();
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(to.parent.get(), folder, "coding"));
  VELMAR_TRY_VOID(staged(write_temporary(temp, bytes, "Stage coding edit"), to));
  VELMAR_TRY(int fd, temp.file());
  struct stat st{};
  // The replacement keeps the permission bits of the file it replaces; a
  // new file gets the ones the caller restores, else those any new file of
  // the user's gets (the temporary file itself is private until published).
  mode_t mode = new_mode ? *new_mode : 0666 & ~current_umask();
  if (::fstatat(to.parent.get(), to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) mode = st.st_mode & 07777;
  if (int err = fs_step("Preserve coding permissions", [&] { return sys_errno([&] { return ::fchmod(fd, mode); }); }))
    return fail(NativeError::io_errno("Preserve coding permissions", to.shown, err));
  VELMAR_TRY_VOID(staged(sync_temporary(temp, "Stage coding edit"), to));

  // Another program may have written while the bytes were staged.
  VELMAR_TRY(std::optional<std::string> again, revision_at(to, "Inspect coding destination"));
  VELMAR_TRY_VOID(expect(to, again, expected));
  const EntryAt target{to.parent.get(), to.name, to.shown};
  VELMAR_TRY_VOID(publish_temporary(temp, target, again ? Publish::Replace : Publish::NoReplace, "Apply coding edit"));
  sync_directory_fd_after_commit(to.parent.get(), folder, "Apply coding edit");
  return Ok{};
}

Result<Ok, NativeError> remove_expected(const ResolvedPath& at, const std::string& expected, const char* operation) {
  VELMAR_TRY(PathLock lock, lock_path(at.shown, kLockPoisoned));
  VELMAR_TRY(std::optional<std::string> current, revision_at(at, operation));
  VELMAR_TRY_VOID(expect(at, current, expected));
  if (int err = fs_step(operation, [&] { return sys_errno([&] { return ::unlinkat(at.parent.get(), at.name.c_str(), 0); }); }))
    return fail(NativeError::io_errno(operation, at.shown, err));
  sync_directory_fd_after_commit(at.parent.get(), at.shown.parent_path(), operation);
  return Ok{};
}

}  // namespace velmar::coding_review
