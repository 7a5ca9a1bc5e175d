#include "fs/atomic_write.hpp"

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
#include "fs/path_extension.hpp"
#include "fs/path_locks.hpp"
#include "fs/path_syntax.hpp"
#include "fs/preserve_metadata.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

constexpr int kTempAttempts = 1024;
// Shared by temporary files and temporary rename names.
std::atomic<std::uint64_t> temp_counter{0};

std::string temp_stem() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  return std::to_string(::getpid()) + "-" + std::to_string(ns) + "-";
}

std::string modified_millis(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return "";
  return std::to_string(static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000ULL +
                        static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000ULL);
}

}  // namespace

// --- temporary files -------------------------------------------------------

Result<TempFileGuard, NativeError> TempFileGuard::create(const fs::path& dir, std::string_view label) {
  // Every later step works relative to this descriptor, so a rename of the
  // folder in the meantime cannot split the work across two folders.
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return fail(NativeError::io_errno("Open directory", dir, errno));
  std::string prefix = ".velmar-" + std::string(label) + "-" + temp_stem();
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = prefix + std::to_string(temp_counter.fetch_add(1)) + ".tmp";
    int fd = -1;
    // O_EXCL with O_NOFOLLOW: we write only into a file we made, never
    // through a link someone placed at the name.
    int err = fs_step("Create temporary file", [&] {
      return sys_errno([&] {
        fd = ::openat(dir_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        return fd;
      });
    });
    if (!err) {
      // Named before the call: argument order is unspecified, and the move
      // could empty `name` before the path is built from it.
      std::filesystem::path path = dir / name;
      return TempFileGuard(std::move(dir_fd), std::move(path), std::move(name), UniqueFd(fd));
    }
    if (err != EEXIST) return fail(NativeError::io_errno("Create temporary file", dir / name, err));
  }
  return fail(NativeError::invalid("Could not allocate a unique temporary file"));
}

TempFileGuard::TempFileGuard(TempFileGuard&& other) noexcept
    : dir_(std::move(other.dir_)),
      path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      file_(std::move(other.file_)),
      armed_(std::exchange(other.armed_, false)) {}

TempFileGuard::~TempFileGuard() {
  if (armed_ && dir_) ::unlinkat(dir_.get(), name_.c_str(), 0);
}

Result<int, NativeError> TempFileGuard::file() {
  if (!file_) return fail(NativeError::invalid("Temporary file is no longer available"));
  return file_.get();
}

Result<UniqueFd, NativeError> TempFileGuard::take_file() {
  if (!file_) return fail(NativeError::invalid("Temporary file is no longer available"));
  return std::move(file_);
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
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

Result<Ok, NativeError> sync_directory(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(NativeError::io_errno("Open directory", dir, errno));
  return sync_directory_fd(fd.get(), dir);
}

namespace {
void report_unsynced(const Result<Ok, NativeError>& r, std::string_view operation) {
  if (r) return;
  std::fprintf(stderr, "Velmar: %.*s committed, but its parent directory could not be synced: %s\n",
               static_cast<int>(operation.size()), operation.data(), r.error().text().c_str());
}
}  // namespace

void sync_directory_after_commit(const fs::path& dir, std::string_view operation) {
  report_unsynced(sync_directory(dir), operation);
}

void sync_directory_fd_after_commit(int dir_fd, const fs::path& dir, std::string_view operation) {
  report_unsynced(sync_directory_fd(dir_fd, dir), operation);
}

// --- renames ---------------------------------------------------------------

Result<Ok, NativeError> rename_noreplace(const fs::path& from, const fs::path& to) {
  VELMAR_TRY(std::string f, c_path(from));
  VELMAR_TRY(std::string t, c_path(to));
  int err = fs_step("Rename without replacement", [&] {
    return sys_errno([&] { return ::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE); });
  });
  if (err == EEXIST) return fail(NativeError::already_exists(display_path(to)));
  if (err) return fail(NativeError::io_errno("Rename without replacement", from, err));
  return Ok{};
}

Result<fs::path, NativeError> temporary_rename_path(const fs::path& dir) {
  std::string prefix = ".velmar-rename-" + temp_stem();
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    fs::path candidate = dir / (prefix + std::to_string(temp_counter.fetch_add(1)));
    struct stat st{};
    if (::lstat(candidate.c_str(), &st) != 0) {
      if (errno == ENOENT) return candidate;
      return fail(NativeError::io_errno("Inspect temporary rename path", candidate, errno));
    }
  }
  return fail(NativeError::invalid("Could not allocate a temporary rename path"));
}

// --- the text writer -------------------------------------------------------

Json to_json(const WriteReceipt& r) {
  return Json{{"revision", r.revision}, {"modifiedAt", r.modified_at}, {"entryToken", r.entry_token}};
}

Result<WriteReceipt, NativeError> write_text_unchecked(const fs::path& path, std::string_view contents,
                                                       const std::optional<WritePrecondition>& precondition) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  VELMAR_TRY_VOID(validate_leaf(path));
  if (contents.size() > kMaxTextWrite) return fail(NativeError::limit_reached(kTextLimitText));
  fs::path parent = path.parent_path();
  if (parent.empty() || parent == path) return fail(NativeError::invalid("Destination has no parent directory"));
  VELMAR_TRY(PathLock lock, lock_path(path, "File write lock is poisoned"));

  // A conflict ends the write before anything is created.
  VELMAR_TRY(std::optional<std::string> expected, verify_precondition(path, precondition));

  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(parent, "write"));
  VELMAR_TRY(int fd, temp.file());
  if (int err = fs_step("Write temporary file", [&] { return write_all(fd, contents); }))
    return fail(NativeError::io_errno("Write temporary file", temp.path(), err));
  // The final mode (and ACL) is given only now that the contents are
  // complete, and before the flush so that it is durable with them.
  VELMAR_TRY_VOID(apply_destination_metadata(fd, temp.path(), path));
  // The data must be on the device before any name points at it, or a crash
  // right after the rename could leave an empty or torn file.
  if (int err = fs_step("Sync temporary file", [&] { return sys_errno([&] { return ::fsync(fd); }); }))
    return fail(NativeError::io_errno("Sync temporary file", temp.path(), err));

  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(NativeError::io_errno("Inspect entry", temp.path(), errno));
  // The rename keeps kind, size, time, device and inode.
  std::string token = entry_token_for_metadata(st);

  // Another process may have written since the precondition check.
  VELMAR_TRY(std::optional<std::string> again, file_revision_if_exists(path));
  if (again != expected) return fail(NativeError::revision_conflict(display_path(path), again));

  const std::string name = path.filename().native();
  const bool exclusive = precondition && precondition->kind == WritePrecondition::Kind::Absent;
  if (exclusive) {
    // RENAME_NOREPLACE makes "only if absent" one atomic step: a file
    // created by someone else at the last moment is never replaced.
    int err = fs_step("Rename without replacement", [&] {
      return sys_errno([&] { return ::renameat2(temp.dir_fd(), temp.name().c_str(), temp.dir_fd(), name.c_str(), RENAME_NOREPLACE); });
    });
    if (err == EEXIST) return fail(NativeError::already_exists(display_path(path)));
    if (err) return fail(NativeError::io_errno("Rename without replacement", temp.path(), err));
  } else {
    int err = fs_step("Publish text file", [&] {
      return sys_errno([&] { return ::renameat(temp.dir_fd(), temp.name().c_str(), temp.dir_fd(), name.c_str()); });
    });
    if (err) return fail(NativeError::io_errno("Publish text file", path, err));
  }
  temp.disarm();
  sync_directory_fd_after_commit(temp.dir_fd(), parent, "Publish text file");
  return WriteReceipt{revision_for_bytes(contents), modified_millis(path), std::move(token)};
}

Result<WriteReceipt, NativeError> atomic_write_text(const fs::path& path, std::string_view contents,
                                                    const std::optional<WritePrecondition>& precondition) {
  if (is_locked_path(path))
    return fail(NativeError::locked(display_path(path) + " is a locked file and can only be saved while unlocked"));
  return write_text_unchecked(path, contents, precondition);
}

Result<WriteReceipt, NativeError> write_locked_ciphertext(const fs::path& path, std::string_view contents) {
  if (!is_locked_path(path)) return fail(NativeError::invalid("Ciphertext is only written to .mdlock files"));
  return write_text_unchecked(path, contents, WritePrecondition::absent());
}

Result<Ok, NativeError> publish_new_text(const fs::path& target, std::string_view text) {
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  const std::string name = target.filename().native();
  if (name.empty() || name == "." || name == "..") return fail(NativeError::invalid("Destination has no file name"));

  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(parent, "write"));
  VELMAR_TRY(int fd, temp.file());
  if (int err = fs_step("Write temporary file", [&] { return write_all(fd, text); }))
    return fail(NativeError::io_errno("Write temporary file", temp.path(), err));
  if (int err = fs_step("Sync temporary file", [&] { return sys_errno([&] { return ::fsync(fd); }); }))
    return fail(NativeError::io_errno("Sync temporary file", temp.path(), err));
  int err = fs_step("Rename without replacement", [&] {
    return sys_errno([&] { return ::renameat2(temp.dir_fd(), temp.name().c_str(), temp.dir_fd(), name.c_str(), RENAME_NOREPLACE); });
  });
  if (err == EEXIST) return fail(NativeError::already_exists(display_path(target)));
  if (err) return fail(NativeError::io_errno("Publish text file", target, err));
  temp.disarm();
  sync_directory_fd_after_commit(temp.dir_fd(), parent, "Publish text file");
  return Ok{};
}

}  // namespace velmar
