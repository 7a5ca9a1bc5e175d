/*
 * Chooses where the shared socket lives, creates and checks its folder, and tracks created files
 * by device and inode so that each can be removed later.
 */
#include "automation/private_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace velmar::automation {

std::filesystem::path shared_socket_directory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty value fails this test too and falls back to /tmp, where user 1000 gets
  // /tmp/velmar-mcp-1000-release.
  if (runtime && *runtime == '/') return std::filesystem::path(runtime) / "velmar" / "mcp-release";
  return std::filesystem::path("/tmp") / ("velmar-mcp-" + std::to_string(::geteuid()) + "-release");
}

std::filesystem::path shared_socket_path() { return shared_socket_directory() / "bridge.sock"; }

bool is_owner_only(const struct stat& st, mode_t type, mode_t mode) {
  // The mask includes the setuid, setgid and sticky bits, so a directory of mode 01700 fails a
  // check for 0700.
  return (st.st_mode & S_IFMT) == type && (st.st_mode & 07777) == mode && st.st_uid == ::geteuid();
}

Result<Ok, NativeError> private_directory(const std::filesystem::path& dir) {
  // An existing path is accepted only for now; the checks below decide. lstat does not follow
  // links, so a symlink to a good directory is refused.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(NativeError::io_errno("Create MCP directory", dir, errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect MCP directory", dir, errno));
  if (!is_owner_only(st, S_IFDIR, 0700))
    return fail(NativeError::invalid("MCP directory must be an owner-only real directory"));
  return Ok{};
}

Result<OwnedFile, NativeError> OwnedFile::record(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect MCP endpoint", path, errno));
  OwnedFile file;
  file.path_ = path;
  file.device_ = st.st_dev;
  file.inode_ = st.st_ino;
  return file;
}

// Emptying the source's path leaves one owner, so the file is not removed when the moved-from
// object ends.
OwnedFile::OwnedFile(OwnedFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), device_(other.device_), inode_(other.inode_) {}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
  if (this != &other) {
    this->~OwnedFile();
    path_ = std::exchange(other.path_, {});
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

OwnedFile::~OwnedFile() {
  if (path_.empty()) return;
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) ::unlink(path_.c_str());
}

}  // namespace velmar::automation
