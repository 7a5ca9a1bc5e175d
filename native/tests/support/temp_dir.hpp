#pragma once
// A fresh folder directly inside the canonical system temporary folder,
// removed with everything in it at the end of the test.
#include <stdlib.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/system_temp_dir.hpp"

namespace velmar::test {

class TempDir {
 public:
  // Memory: on a RAM-backed file system when the machine has one with room.
  // The crash harnesses stop their children with _exit, which keeps the page
  // cache, so flushes to a disk prove nothing there; on a disk they cost most
  // of the harnesses' time. What reaches the disk, in which order, is proven
  // by the flush-order checks, which trace the calls themselves.
  // MemoryWithUserXattrs: the same, for code that refuses a volume without
  // user extended attributes (older kernels' tmpfs has none).
  enum class Backing { System, Memory, MemoryWithUserXattrs };

  explicit TempDir(Backing backing = Backing::System) {
    const std::filesystem::path parent =
        backing == Backing::System ? system_temp_dir() : memory_parent(backing == Backing::MemoryWithUserXattrs);
    std::string pattern = (std::filesystem::canonical(parent) / "velmar-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  // /dev/shm when it is a writable tmpfs with at least 1 GiB free (containers
  // often give it 64 MiB) and, when asked, keeps user extended attributes;
  // else the system temporary folder.
  static std::filesystem::path memory_parent(bool user_xattrs) {
    constexpr long kTmpfsMagic = 0x01021994;
    constexpr unsigned long long kRoom = 1ull << 30;
    const char* shm = "/dev/shm";
    struct statfs fs {};
    struct statvfs vfs {};
    if (::statfs(shm, &fs) == 0 && fs.f_type == kTmpfsMagic && ::statvfs(shm, &vfs) == 0 &&
        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize >= kRoom && ::access(shm, W_OK | X_OK) == 0 &&
        (!user_xattrs || keeps_user_xattrs(shm)))
      return shm;
    return system_temp_dir();
  }

  static bool keeps_user_xattrs(const std::filesystem::path& parent) {
    std::string probe = (parent / "velmar-xattr-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    const bool kept = ::fsetxattr(fd, "user.velmar.probe", "1", 1, 0) == 0;
    ::close(fd);
    ::unlink(probe.c_str());
    return kept;
  }

  std::filesystem::path path_;
};

}  // namespace velmar::test
