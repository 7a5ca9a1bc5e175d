/*
 * Turns absolute or relative source paths into names inside the archive, purely by comparing path
 * components and without touching the disk. common_parent picks the shared folder, and
 * archive_name then strips that folder from each file and validates what remains.
 */
#include "backup/entry_naming.hpp"

#include <algorithm>

#include "support/utf8.hpp"

namespace velmar::backup {

namespace fs = std::filesystem;

namespace {

bool starts_with(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    // Whole components are compared, so /a/b is no prefix of /a/bc/y; for /a/b/x and /a/bc/y the
    // common parent is /a.
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

}  // namespace

fs::path common_parent(const std::vector<fs::path>& paths) {
  fs::path candidate = paths.front().parent_path();
  while (!std::all_of(paths.begin(), paths.end(), [&](const fs::path& p) { return starts_with(p, candidate); })) {
    if (candidate.empty()) break;
    const fs::path shorter = candidate.parent_path();
    // The root is its own parent. When absolute and relative paths are mixed, even "/" does not
    // fit them all, and the empty path, a prefix of everything, ends the loop.
    if (shorter == candidate) {
      candidate.clear();
      continue;
    }
    candidate = shorter;
  }
  return candidate;
}

Result<std::string, NativeError> archive_name(const fs::path& file, const fs::path& parent) {
  if (!starts_with(file, parent)) return fail(NativeError::invalid("Backup source is outside the common root"));
  auto it = file.begin();
  for (auto q = parent.begin(); q != parent.end(); ++q) ++it;
  std::string name;
  for (; it != file.end(); ++it) {
    const std::string part = it->native();
    // With an empty `parent`, an absolute file still starts with its root component and is refused
    // here.
    if (part == "/" || (it->has_root_directory() && part.empty()))
      return fail(NativeError::invalid("Backup archive names must be relative paths"));
    if (part == "." || part == "..")
      return fail(NativeError::invalid("Backup archive names must be relative paths"));
    if (!is_valid_utf8(part)) return fail(NativeError::invalid("Backup path is not valid UTF-8"));
    // A trailing slash yields an empty last component.
    if (part.empty()) return fail(NativeError::invalid("Backup path has an invalid component"));
    if (!name.empty()) name += '/';
    name += part;
  }
  if (name.empty()) return fail(NativeError::invalid("Backup archive name cannot be empty"));
  return name;
}

}  // namespace velmar::backup
