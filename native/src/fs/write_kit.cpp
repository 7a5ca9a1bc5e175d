/*
 * Turns system calls on open folders and files into named steps that end in Ok or a NativeError. A
 * save creates a TempFileGuard, fills it with write_temporary, flushes it with sync_temporary and
 * gives it its final name with publish_temporary. That order matters: a name put on unflushed data
 * can survive a crash that the data does not. Flushing the folder, which makes the new name
 * durable, is a separate call left to the caller. Until the rename succeeds the guard's destructor
 * unlinks the file, so an early return needs no cleanup of its own.
 */
#include "fs/write_kit.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

// Bounds the loops in unused_name and create_unique_directory; temporary files take their bound
// from TempNames instead.
constexpr int kTempAttempts = 1024;
// Shared by temporary files and temporary rename names.
std::atomic<std::uint64_t> temp_counter{0};

// O_EXCL with O_NOFOLLOW: we write only into a file we made, never
// through a link someone placed at the name. The fd or errno.
Result<UniqueFd, int> create_exclusive(int dir, const std::string& name, int access, std::string_view step,
                                      mode_t mode = 0600) {
  // The step hands back only an error number, so the descriptor leaves the lambda through this
  // variable and is wrapped once the step has succeeded.
  int fd = -1;
  int err = fs_step(step, [&] {
    return sys_errno([&] {
      fd = ::openat(dir, name.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
      return fd;
    });
  });
  if (err) return fail(err);
  return UniqueFd(fd);
}

}  // namespace

// The pid keeps processes apart and the counter keeps calls apart that read the same clock value:
// pid 812 at 5 ns with the counter at 3 gives "812-5-3". A clock set before 1970 counts as 0,
// which keeps a minus sign out of the name.
std::string unique_name_suffix() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  return std::to_string(::getpid()) + "-" + std::to_string(ns) + "-" + std::to_string(temp_counter.fetch_add(1));
}

// Without the pid, two processes can arrive at the same suffix in the same millisecond. A name
// built from it must therefore be created exclusively and tried again when taken, as
// create_unique_directory does.
std::string visible_name_suffix() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  return std::to_string(ms) + "-" + std::to_string(temp_counter.fetch_add(1));
}

// --- temporary files -------------------------------------------------------

Result<TempFileGuard, NativeError> TempFileGuard::create(const fs::path& dir, std::string_view label,
                                                         std::string_view step, const TempNames& names) {
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return fail(NativeError::io_errno("Open directory", dir, errno));
  // The other overload keeps a duplicate of this descriptor, so closing dir_fd on return does not
  // affect the guard.
  return create(dir_fd.get(), dir, label, step, names);
}

// The guard owns a duplicate of `dir`, so the caller may close its own descriptor while the guard
// lives. `shown_dir` only builds the path used in messages and by path(); no file is opened
// through it.
Result<TempFileGuard, NativeError> TempFileGuard::create(int dir, const fs::path& shown_dir, std::string_view label,
                                                         std::string_view step, const TempNames& names) {
  // Every later step works relative to this descriptor, so a rename of the
  // folder in the meantime cannot split the work across two folders.
  UniqueFd dir_fd(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!dir_fd) return fail(NativeError::io_errno("Open directory", shown_dir, errno));
  const std::string prefix = ".velmar-" + std::string(label) + "-";
  for (int attempt = 0; attempt < names.attempts; ++attempt) {
    std::string name = prefix + unique_name_suffix() + ".tmp";
    auto file = create_exclusive(dir_fd.get(), name, O_RDWR, step);
    if (file) {
      // Named before the call: argument order is unspecified, and the move
      // could empty `name` before the path is built from it.
      std::filesystem::path path = shown_dir / name;
      return TempFileGuard(std::move(dir_fd), std::move(path), std::move(name), std::move(*file));
    }
    // Only a taken name is worth another attempt. Errors such as a full disk or a missing
    // permission would meet the next name too, so they end the loop at once.
    if (file.error() != EEXIST) return fail(NativeError::io_errno(std::string(step), shown_dir / name, file.error()));
  }
  return fail(NativeError::invalid(std::string(names.exhausted)));
}

// The source is disarmed as it is moved from, so exactly one guard is left to unlink the name.
TempFileGuard::TempFileGuard(TempFileGuard&& other) noexcept
    : dir_(std::move(other.dir_)),
      path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      file_(std::move(other.file_)),
      armed_(std::exchange(other.armed_, false)) {}

// Unlinks by name relative to the held folder, which still finds the file if the folder was
// renamed. The result is ignored because a destructor has nobody to report it to.
TempFileGuard::~TempFileGuard() {
  if (armed_ && dir_) ::unlinkat(dir_.get(), name_.c_str(), 0);
}

// The descriptor is lent, not given: the guard still closes it, so it must not be closed by the
// caller or used after the guard is gone.
Result<int, NativeError> TempFileGuard::file() {
  if (!file_) return fail(NativeError::invalid("Temporary file is no longer available"));
  return file_.get();
}

// Only the descriptor changes hands. The guard stays armed and still unlinks the name unless it is
// disarmed.
Result<UniqueFd, NativeError> TempFileGuard::take_file() {
  if (!file_) return fail(NativeError::invalid("Temporary file is no longer available"));
  return std::move(file_);
}

// Starts at the descriptor's current offset and leaves it after the last byte written. On an
// error, the part already written stays in the file. Empty input returns 0 without a system call.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take fewer bytes than offered: if 4 of 10 are accepted, the next round offers
    // the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// --- directory flushes -----------------------------------------------------

Result<Ok, NativeError> sync_directory_fd(int dir_fd, const fs::path& dir) {
  if (int err = fs_step("Sync directory", [&] { return sys_errno([&] { return ::fsync(dir_fd); }); }))
    return fail(NativeError::io_errno("Sync directory", dir, err));
  return Ok{};
}

Result<Ok, NativeError> sync_file_fd(int fd, const fs::path& shown, std::string_view step) {
  if (int err = fs_step(step, [&] { return sys_errno([&] { return ::fsync(fd); }); }))
    return fail(NativeError::io_errno(std::string(step), shown, err));
  return Ok{};
}

Result<Ok, NativeError> sync_file_system(int dir_fd, const fs::path& dir, std::string_view step) {
  // Any descriptor on the file system serves for syncfs; the folder's is the one at hand.
  if (int err = fs_step(step, [&] { return sys_errno([&] { return ::syncfs(dir_fd); }); }))
    return fail(NativeError::io_errno(std::string(step), dir, err));
  return Ok{};
}

Result<Ok, NativeError> sync_directory(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(NativeError::io_errno("Open directory", dir, errno));
  return sync_directory_fd(fd.get(), dir);
}

namespace {
void report_unsynced(const Result<Ok, NativeError>& r, std::string_view operation) {
  if (r) return;
  // The operation is a string_view and need not end in a zero byte, so its length is passed to the
  // format.
  std::fprintf(stderr, "Velmar: %.*s committed, but its parent directory could not be synced: %s\n",
               static_cast<int>(operation.size()), operation.data(), r.error().text().c_str());
}
}  // namespace

// Returns nothing, so a caller cannot mistake a failed flush for a failed write and undo or repeat
// a change that is already visible.
void sync_directory_after_commit(const fs::path& dir, std::string_view operation) {
  report_unsynced(sync_directory(dir), operation);
}

void sync_directory_fd_after_commit(int dir_fd, const fs::path& dir, std::string_view operation) {
  report_unsynced(sync_directory_fd(dir_fd, dir), operation);
}

// --- renames ---------------------------------------------------------------

Result<Ok, NativeError> rename_noreplace(const EntryAt& from, const EntryAt& to) {
  int err = fs_step("Rename without replacement", [&] {
    return sys_errno([&] { return ::renameat2(from.dir, from.name.c_str(), to.dir, to.name.c_str(), RENAME_NOREPLACE); });
  });
  // A taken destination is the caller's to resolve, so it gets its own error naming `to`; other
  // failures name `from`.
  if (err == EEXIST) return fail(NativeError::already_exists(display_path(to.shown)));
  if (err) return fail(NativeError::io_errno("Rename without replacement", from.shown, err));
  return Ok{};
}

Result<Ok, NativeError> rename_noreplace(const fs::path& from, const fs::path& to) {
  // c_path is called for its error alone: both paths must pass before either is split into folder
  // and name.
  VELMAR_TRY_VOID(c_path(from));
  VELMAR_TRY_VOID(c_path(to));
  return rename_noreplace(EntryAt::of(from), EntryAt::of(to));
}

Result<std::string, NativeError> unused_name(int dir, const fs::path& shown_dir, std::string_view prefix,
                                             std::string_view what) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string candidate = std::string(prefix) + unique_name_suffix();
    struct stat st{};
    // The link itself is inspected, so a dangling link counts as taken. Only ENOENT proves a name
    // free; any other error ends the search. The name is free only at this moment, so whoever uses
    // it must still be ready to find it occupied.
    if (::fstatat(dir, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return candidate;
      return fail(NativeError::io_errno("Inspect temporary " + std::string(what), shown_dir / candidate, errno));
    }
  }
  return fail(NativeError::invalid("Could not allocate a temporary " + std::string(what)));
}

Result<std::string, NativeError> temporary_rename_name(int dir, const fs::path& shown_dir) {
  return unused_name(dir, shown_dir, ".velmar-rename-", "rename path");
}

Result<std::string, NativeError> create_unique_directory(int dir, const fs::path& shown_dir, std::string_view prefix,
                                                         std::string_view step, mode_t mode,
                                                         std::string (*suffix)()) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string candidate = std::string(prefix) + suffix();
    // mkdirat tests and claims the name in one step, leaving no gap for another process between a
    // check and the create. The suffix function runs anew on each attempt, since repeating a taken
    // name would fail again.
    int err = fs_step(step, [&] { return sys_errno([&] { return ::mkdirat(dir, candidate.c_str(), mode); }); });
    if (err == 0) return candidate;
    if (err != EEXIST) return fail(NativeError::io_errno(std::string(step), shown_dir / candidate, err));
  }
  return fail(NativeError::invalid("Could not allocate a unique folder in " + display_path(shown_dir)));
}

// No guard owns this file: when a step after the create fails, it stays at its name with whatever
// was written so far.
Result<Ok, NativeError> create_new_file(const EntryAt& at, std::string_view bytes, const NewFileSteps& steps) {
  auto file = create_exclusive(at.dir, at.name, O_WRONLY, steps.create, steps.mode);
  if (!file) {
    if (file.error() == EEXIST && !steps.existing_fails_create)
      return fail(NativeError::already_exists(display_path(at.shown)));
    return fail(NativeError::io_errno(std::string(steps.create), at.shown, file.error()));
  }
  if (int err = fs_step(steps.write, [&] { return write_all(file->get(), bytes); }))
    return fail(NativeError::io_errno(std::string(steps.write), at.shown, err));
  // The mode given at the create is cut by the process's mask: 0666 under mask 022 yields 0644.
  // fchmod ignores the mask and sets the full 0666.
  if (!steps.chmod.empty())
    if (int err = fs_step(steps.chmod, [&] { return sys_errno([&] { return ::fchmod(file->get(), steps.mode); }); }))
      return fail(NativeError::io_errno(std::string(steps.chmod), at.shown, err));
  // Starting write-back early only helps when the flush is left to the caller; with a sync step
  // named, the fsync below does the whole job.
  if (steps.sync.empty() && !steps.writeback.empty()) {
    const int err = fs_step(steps.writeback, [&] {
      // Offset 0 with length 0 covers the file to its end. The call starts the writing but neither
      // waits for it nor makes the file durable.
      return sys_errno([&] { return ::sync_file_range(file->get(), 0, 0, SYNC_FILE_RANGE_WRITE); });
    });
    // Where write-back cannot be started early nothing was tried, and the
    // caller's flush writes the file; a write-back tried and refused fails.
    if (err != 0 && err != ENOSYS && err != EINVAL && err != ESPIPE && err != EOPNOTSUPP)
      return fail(NativeError::io_errno(std::string(steps.writeback), at.shown, err));
  }
  if (steps.sync.empty()) return Ok{};
  return sync_file_fd(file->get(), at.shown, steps.sync);
}

// Writes at the descriptor's current offset, so a second call appends to the first rather than
// replacing it.
Result<Ok, NativeError> write_temporary(TempFileGuard& temp, std::string_view bytes, std::string_view step) {
  VELMAR_TRY(int fd, temp.file());
  // One write, no early write-back hints: the flush that follows is faster
  // without them.
  int err = fs_step(step, [&] { return write_all(fd, bytes); });
  if (err) return fail(NativeError::io_errno(std::string(step), temp.path(), err));
  return Ok{};
}

Result<Ok, NativeError> sync_temporary(TempFileGuard& temp, std::string_view step) {
  VELMAR_TRY(int fd, temp.file());
  return sync_file_fd(fd, temp.path(), step);
}

// The caller must have flushed the temporary file before this call, and flushes the folder after
// it. On failure the guard stays armed, so the temporary file is still removed and the target is
// as it was.
Result<Ok, NativeError> publish_temporary(TempFileGuard& temp, const EntryAt& target, Publish mode,
                                          std::string_view replace_step) {
  if (mode == Publish::NoReplace) {
    // RENAME_NOREPLACE makes "only if absent" one atomic step: a file
    // created by someone else at the last moment is never replaced.
    int err = fs_step("Rename without replacement", [&] {
      return sys_errno([&] {
        return ::renameat2(temp.dir_fd(), temp.name().c_str(), target.dir, target.name.c_str(), RENAME_NOREPLACE);
      });
    });
    if (err == EEXIST) return fail(NativeError::already_exists(display_path(target.shown)));
    if (err) return fail(NativeError::io_errno("Rename without replacement", temp.path(), err));
  } else {
    int err = fs_step(replace_step, [&] {
      return sys_errno([&] { return ::renameat(temp.dir_fd(), temp.name().c_str(), target.dir, target.name.c_str()); });
    });
    if (err) return fail(NativeError::io_errno(std::string(replace_step), target.shown, err));
  }
  // The temporary name now belongs to nobody; an armed guard could later unlink a stranger's file
  // created under it.
  temp.disarm();
  return Ok{};
}

}  // namespace velmar
