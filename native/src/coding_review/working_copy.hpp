#pragma once
// The walk that collects a coding tree's files into memory, through
// descriptors beneath its folder: every regular file that is not excluded,
// within the copy limits. Folders are entered one level at a time without
// following links, so a link never leads the walk out of the tree.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

struct InventoryFile {
  std::string bytes;
  mode_t mode = 0;
};

struct Inventory {
  std::map<std::string, InventoryFile> files;  // relative path, byte order
  // Every skipped top entry of an excluded subtree once, plus every link
  // (when not refused) and special file met.
  std::uint64_t excluded_count = 0;
};

// `root` is an open folder (shown as `shown` in messages). With
// `refuse_symlinks` a link anywhere fails (a workspace copy must hold
// none); without, links and special files are left out and counted.
Result<Inventory, NativeError> inventory(int root, const std::filesystem::path& shown, bool refuse_symlinks);

// Relative path (`/`-separated) to the file's bytes, in byte order.
using FileMap = std::map<std::string, std::string>;

// The files of a workspace's working copy: its inventory with links refused.
Result<FileMap, NativeError> read_working_copy(int root, const std::filesystem::path& shown);

}  // namespace velmar::coding_review
