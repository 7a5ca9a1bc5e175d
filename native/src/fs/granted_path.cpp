#include "fs/granted_path.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fs/path_syntax.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// openat2 answers EAGAIN when a rename elsewhere raced the lookup.
constexpr int kRetries = 16;

int openat2_call(int dir, const char* path, std::uint64_t flags, std::uint64_t resolve) {
  open_how how{};
  how.flags = flags;
  how.resolve = resolve;
  for (int i = 0;; ++i) {
    long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if ((errno == EAGAIN && i < kRetries) || errno == EINTR) continue;
    return -1;
  }
}

// Kernels without openat2: one component at a time, never following a link.
int open_components(int dir, std::string_view rel, int flags) {
  UniqueFd current(::openat(dir, dir == AT_FDCWD ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) return -1;
  auto parts = path_components(rel);
  if (parts.empty()) return ::openat(current.get(), ".", flags);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string part(parts[i]);
    const bool last = i + 1 == parts.size();
    int fd = ::openat(current.get(), part.c_str(), (last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (last) return fd;
    current.reset(fd);
  }
  return -1;
}

// `rel` beneath `dir`: with `beneath`, links that stay inside are followed;
// without, no link at all is (for the root itself, which is canonical).
int open_dir_under(int dir, const std::string& rel, bool beneath) {
  const std::uint64_t resolve = beneath ? (RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS) : RESOLVE_NO_SYMLINKS;
  int fd = openat2_call(dir, rel.empty() ? "." : rel.c_str(), kDirFlags, resolve);
  if (fd < 0 && errno == ENOSYS) return open_components(dir, rel, kDirFlags);
  return fd;
}

NativeError open_error(const fs::path& target, const fs::path& dir, int err) {
  // A link met on the way: the entry is not where the grant check saw it.
  if (err == EXDEV || err == ELOOP) return NativeError::access_denied(lossy_utf8(target.native()));
  return NativeError::io_errno("Open directory", dir, err);
}

}  // namespace

Result<GrantedPath, NativeError> open_granted(const fs::path& root, const fs::path& target) {
  const fs::path parent = target.parent_path();
  std::string name = target.filename().native();
  if (name.empty() || parent.empty()) return fail(NativeError::invalid("Destination has no parent directory"));
  UniqueFd dir;
  const auto parts = path_components(parent.native());
  const bool climbs = std::find(parts.begin(), parts.end(), "..") != parts.end();
  if (!path_starts_with(parent.native(), root.native())) {
    // The entry is the grant root itself: its folder is reached by the
    // canonical path, where no link may appear.
    dir.reset(open_dir_under(AT_FDCWD, parent.native(), false));
  } else if (UniqueFd plain(climbs ? -1 : open_dir_under(AT_FDCWD, parent.native(), false)); plain) {
    // No link anywhere on the way: the folder is beneath the root as named,
    // where the walk from the root below would have found it.
    dir = std::move(plain);
  } else {
    UniqueFd root_fd(open_dir_under(AT_FDCWD, root.native(), false));
    if (!root_fd) return fail(open_error(target, root, errno));
    // By components: a root from the grant file may be spelled with "."
    // parts or repeated separators, so its length says nothing.
    std::string rel;
    for (std::size_t i = path_components(root.native()).size(); i < parts.size(); ++i) {
      if (!rel.empty()) rel += '/';
      rel += parts[i];
    }
    dir.reset(open_dir_under(root_fd.get(), rel, true));
  }
  if (!dir) return fail(open_error(target, parent, errno));
  return GrantedPath{std::move(dir), std::move(name), target};
}

Result<UniqueFd, int> open_folder_without_links(const fs::path& folder) {
  UniqueFd dir(open_dir_under(AT_FDCWD, folder.native(), false));
  if (!dir) return fail(errno);
  return dir;
}

Result<GrantedPath, NativeError> open_parent_by_path(const fs::path& path) {
  fs::path parent = path.parent_path();
  if (parent.empty() || parent == path) return fail(NativeError::invalid("Destination has no parent directory"));
  UniqueFd dir(::open(parent.c_str(), kDirFlags));
  if (!dir) return fail(NativeError::io_errno("Open directory", parent, errno));
  return GrantedPath{std::move(dir), path.filename().native(), path};
}

Result<UniqueFd, int> open_entry_at(const EntryAt& entry, int flags, mode_t mode) {
  int fd = ::openat(entry.dir, entry.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fail(errno);
  return UniqueFd(fd);
}

Result<UniqueFd, NativeError> open_granted_directory(const GrantedPath& entry) {
  auto fd = open_entry_at(entry.at(), O_RDONLY | O_DIRECTORY);
  if (!fd) {
    if (fd.error() == ENOTDIR || fd.error() == ELOOP) return fail(NativeError::invalid("Path is not a directory"));
    return fail(NativeError::io_errno("Read directory", entry.path, fd.error()));
  }
  return std::move(*fd);
}

}  // namespace velmar
