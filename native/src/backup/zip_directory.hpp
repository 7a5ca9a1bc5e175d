#pragma once
// The central directory of a ZIP file: each entry's name, CRC-32 and size,
// read without touching the entries' data. Lets a caller prove that an
// archive holds a given file before the file is removed.
#include <cstdint>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace velmar::backup {

struct DirectoryEntry {
  std::string name;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

Result<std::vector<DirectoryEntry>, std::string> read_zip_directory(int fd);

}  // namespace velmar::backup
