#pragma once
// One entry named relative to an open folder, for the *at system calls.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace velmar {

// "Same entry" means the same device and inode: a folder swapped or moved
// while it is held keeps neither.
struct EntryIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const EntryIdentity&) const = default;
  static EntryIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
};

struct EntryAt {
  int dir;                      // an open folder, or AT_FDCWD with an absolute name
  std::string name;             // one component (or the whole path with AT_FDCWD)
  std::filesystem::path shown;  // for messages

  // For callers that still work by path.
  static EntryAt of(const std::filesystem::path& path) { return EntryAt{AT_FDCWD, path.native(), path}; }
};

}  // namespace velmar
