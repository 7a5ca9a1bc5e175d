#pragma once
// One entry named relative to an open folder, for the *at system calls.
#include <fcntl.h>

#include <filesystem>
#include <string>

namespace velmar {

struct EntryAt {
  int dir;                      // an open folder, or AT_FDCWD with an absolute name
  std::string name;             // one component (or the whole path with AT_FDCWD)
  std::filesystem::path shown;  // for messages

  // For callers that still work by path.
  static EntryAt of(const std::filesystem::path& path) { return EntryAt{AT_FDCWD, path.native(), path}; }
};

}  // namespace velmar
