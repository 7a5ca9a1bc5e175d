#pragma once
// The walk that collects a project's files into memory before anything is
// written, so the limits hold before a workspace folder exists. Folders are
// held open and entered one level at a time without following links: a
// link inside the project never leads the walk out of it.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding {

inline constexpr std::size_t kMaxDepth = 32;
inline constexpr std::size_t kMaxFiles = 2000;
inline constexpr std::uint64_t kMaxTotalBytes = 67108864;

struct InventoryFile {
  std::string bytes;
  mode_t mode = 0;
};

struct Inventory {
  std::map<std::string, InventoryFile> files;  // relative path, byte order
  std::uint64_t excluded_count = 0;
};

// With `refuse_symlinks` a link anywhere fails (a workspace copy must hold
// none); without, links and special files are left out and counted.
Result<Inventory, NativeError> inventory(const std::filesystem::path& root, bool refuse_symlinks);

}  // namespace velmar::coding
