#pragma once
// Every entry below a folder with its bytes and inode, to prove that nothing
// there was created, replaced or removed: a replacement by rename keeps the
// bytes but not the inode.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "fs/file_fixture.hpp"

namespace velmar::test {

struct SeenEntry {
  std::string bytes;
  ino_t inode;
  bool operator==(const SeenEntry&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const SeenEntry& e) {
    return out << "inode " << e.inode << " \"" << e.bytes.substr(0, 40) << "\"";
  }
};

inline std::map<std::string, SeenEntry> tree_snapshot(const std::filesystem::path& dir) {
  std::map<std::string, SeenEntry> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st{};
    ::lstat(e.path().c_str(), &st);
    out[e.path().lexically_relative(dir).string()] = {e.is_regular_file() ? read_file(e.path()) : "", st.st_ino};
  }
  return out;
}

}  // namespace velmar::test
