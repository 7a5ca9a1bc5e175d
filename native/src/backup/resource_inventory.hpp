#pragma once
// The read-only side of resource archives: which archives a Resources
// folder holds, newest first, and on request its loose files. Nothing is
// written and no lock is taken.
#include <cstdint>
#include <string>
#include <vector>

#include "backup/resource_members.hpp"
#include "support/json.hpp"

namespace velmar::backup {

inline constexpr std::size_t kMaxInventoryDocuments = 5000;
inline constexpr std::size_t kMaxListedFiles = 2000;

struct ArchiveEntry {
  std::string path;
  std::string name;
  std::uint64_t bytes = 0;
  std::uint64_t modified_ms = 0;
};

struct FolderFile {
  std::string path;
  std::string relative_path;
  std::uint64_t bytes = 0;
};

struct FolderInventory {
  std::string document_path;
  std::string folder;
  std::vector<ArchiveEntry> archives;
  std::uint64_t archive_bytes = 0;
  std::vector<FolderFile> files;
  bool files_truncated = false;
};
Json to_json(const FolderInventory& inventory);

Result<FolderInventory, NativeError> inventory(const ResourceFolder& folder, bool include_files);

}  // namespace velmar::backup
