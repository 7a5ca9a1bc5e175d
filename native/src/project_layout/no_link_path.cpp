/*
 * Opens absolute paths so that no component may be a symbolic link, then runs file operations
 * relative to the descriptor obtained. open_without_links is the base, using openat2 or, where the
 * kernel lacks it, a walk by components; the folder and parent openers turn its errno into a
 * NativeError, and the other operations build on those two. Paths are resolved afresh on each
 * call, so one call's result does not pin what the same path leads to in the next.
 */
#include "project_layout/no_link_path.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "fs/folder_names.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {

// openat2 answers EAGAIN when a rename elsewhere raced the lookup.
constexpr int kRetries = 16;

// Kernels without openat2: one component at a time, never following a link.
Result<UniqueFd, int> open_by_components(const fs::path& path, int flags) {
  UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) return fail(errno);
  auto parts = path_components(path.native());
  // The path is "/" itself. An O_PATH descriptor cannot be read or listed, so the root is opened
  // again with the caller's flags.
  if (parts.empty()) {
    UniqueFd fd(::openat(current.get(), ".", flags | O_CLOEXEC));
    if (!fd) return fail(errno);
    return fd;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string part(parts[i]);
    const bool last = i + 1 == parts.size();
    // For /a/b this opens a with O_PATH and then b with the caller's flags. O_DIRECTORY on the
    // inner components is what refuses a link there, because O_PATH with O_NOFOLLOW alone would
    // open the link itself.
    UniqueFd next(
        ::openat(current.get(), part.c_str(), (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(errno);
    current = std::move(next);
  }
  return current;
}

}  // namespace

Result<UniqueFd, int> open_without_links(const fs::path& path, int flags) {
  // Zeroed because the kernel rejects a nonzero mode when the flags do not create a file.
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (int i = 0;; ++i) {
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    // EINTR is retried without a bound but still advances i. With EAGAIN alone, the calls at i = 0
    // to 15 are retried and the seventeenth returns the error.
    if ((errno == EAGAIN && i < kRetries) || errno == EINTR) continue;
    if (errno == ENOSYS) return open_by_components(path, flags);
    return fail(errno);
  }
}

Result<UniqueFd, NativeError> open_layout_folder(const fs::path& path, const char* operation) {
  auto fd = open_without_links(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(NativeError::io_errno(operation, path, fd.error()));
  return std::move(*fd);
}

Result<GrantedPath, NativeError> open_layout_parent(const fs::path& path, const char* operation) {
  const fs::path normal{normalized_path(path.native())};
  if (path_components(normal.native()).empty())
    return fail(NativeError::invalid("Destination has no parent directory"));
  VELMAR_TRY(UniqueFd dir, open_layout_folder(normal.parent_path(), operation));
  return GrantedPath{std::move(dir), normal.filename().native(), path};
}

Result<UniqueFd, NativeError> open_layout_file(const fs::path& path) {
  auto parent = open_layout_parent(path, "Open file");
  if (!parent) {
    // A missing parent folder is reported like a missing file, so callers need to test one code
    // for both.
    if (parent.error().sys_errno == ENOENT) return fail(NativeError::not_found(display_path(path)));
    return fail(std::move(parent).error());
  }
  return open_regular_file_nofollow_at(parent->dir.get(), parent->name, path);
}

Result<std::optional<std::string>, NativeError> layout_file_revision_if_exists(const fs::path& path) {
  auto file = open_layout_file(path);
  if (!file) {
    // Other failures stay errors, so a file that could not be read is not taken for an absent one.
    if (file.error().code == NativeError::Code::NotFound) return std::optional<std::string>();
    return fail(std::move(file).error());
  }
  VELMAR_TRY(std::string revision, revision_for_open_file(std::move(*file), path));
  return std::optional<std::string>(std::move(revision));
}

Result<Ok, NativeError> check_layout_revision(const fs::path& path, std::string_view expected_revision) {
  VELMAR_TRY(UniqueFd file, open_layout_file(path));
  VELMAR_TRY(std::string current, revision_for_open_file(std::move(file), path));
  if (current != expected_revision) return fail(NativeError::revision_conflict(display_path(path), std::move(current)));
  return Ok{};
}

// Both parents are open before the rename starts, and it acts on what was opened, so swapping a
// folder on either path in between does not redirect it.
Result<Ok, NativeError> layout_rename_noreplace(const fs::path& from, const fs::path& to) {
  VELMAR_TRY(GrantedPath source, open_layout_parent(from, "Rename without replacement"));
  VELMAR_TRY(GrantedPath target, open_layout_parent(to, "Rename without replacement"));
  return rename_noreplace(source.at(), target.at());
}

Result<Ok, NativeError> sync_layout_folder(const fs::path& folder) {
  VELMAR_TRY(UniqueFd dir, open_layout_folder(folder, "Open directory"));
  return sync_directory_fd(dir.get(), folder);
}

void sync_layout_folder_after_commit(const fs::path& folder, std::string_view operation) {
  auto dir = open_layout_folder(folder, "Open directory");
  // The change is already in place, so the failure is printed instead of returned. The precision
  // argument is needed because a string_view need not end in a null byte.
  if (!dir) {
    std::fprintf(stderr, "Velmar: %.*s committed, but its parent directory could not be synced: %s\n",
                 static_cast<int>(operation.size()), operation.data(), dir.error().text().c_str());
    return;
  }
  sync_directory_fd_after_commit(dir->get(), folder, operation);
}

void sync_layout_folder_or_report(const fs::path& folder, std::string_view operation) {
  if (auto synced = sync_layout_folder(folder); !synced)
    std::fprintf(stderr, "Velmar: %.*s: committed, but its parent directory could not be synced: %s\n",
                 static_cast<int>(operation.size()), operation.data(), synced.error().text().c_str());
}

// Acts on the entry itself, so a link is removed rather than its target. A missing entry is an
// error (ENOENT), and AT_REMOVEDIR fails on a folder that is not empty.
Result<Ok, NativeError> layout_unlink(const fs::path& path, int flags, std::string_view step) {
  VELMAR_TRY(GrantedPath entry, open_layout_parent(path, "Open directory"));
  if (int err = fs_step(step, [&] {
        return sys_errno([&] { return ::unlinkat(entry.dir.get(), entry.name.c_str(), flags); });
      }))
    return fail(NativeError::io_errno(std::string(step), path, err));
  return Ok{};
}

// An existing entry fails with EEXIST instead of being reused, and the process umask is applied to
// `mode`.
Result<Ok, NativeError> layout_mkdir(const fs::path& path, mode_t mode, std::string_view step) {
  VELMAR_TRY(GrantedPath entry, open_layout_parent(path, "Open directory"));
  if (int err = fs_step(step, [&] {
        return sys_errno([&] { return ::mkdirat(entry.dir.get(), entry.name.c_str(), mode); });
      }))
    return fail(NativeError::io_errno(std::string(step), path, err));
  return Ok{};
}

Result<std::vector<std::string>, NativeError> list_layout_folder(const fs::path& folder, const char* operation) {
  VELMAR_TRY(UniqueFd dir, open_layout_folder(folder, operation));
  auto names = folder_names_at(dir.get());
  if (!names) return fail(NativeError::io_errno(operation, folder, names.error()));
  return std::move(*names);
}

}  // namespace velmar::project_layout
