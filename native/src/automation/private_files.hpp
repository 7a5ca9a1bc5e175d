#pragma once
// The owner-only files of an automation endpoint: where they live and the
// checks that keep another user from planting or reading them.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::automation {

// The shared endpoint's folder: $XDG_RUNTIME_DIR/velmar/mcp-release (a
// per-user tmpfs that no one else can squat), or /tmp/velmar-mcp-<euid>-release
// only when XDG_RUNTIME_DIR is unset or relative.
std::filesystem::path shared_socket_directory();
std::filesystem::path shared_socket_path();

// Creates `dir` (0700, not its parents) when missing, then requires a real
// directory of mode exactly 0700 owned by this user.
Result<Ok, NativeError> private_directory(const std::filesystem::path& dir);

// Lstat check: a file of `type` (S_IFSOCK, S_IFREG, S_IFDIR) with exactly
// `mode`, owned by this user.
bool is_owner_only(const struct stat& st, mode_t type, mode_t mode);

// A file this process created: removed at the end only while the path still
// names that very file.
class OwnedFile {
 public:
  OwnedFile() = default;
  static Result<OwnedFile, NativeError> record(const std::filesystem::path& path);
  OwnedFile(OwnedFile&& other) noexcept;
  OwnedFile& operator=(OwnedFile&& other) noexcept;
  ~OwnedFile();
  const std::filesystem::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace velmar::automation
