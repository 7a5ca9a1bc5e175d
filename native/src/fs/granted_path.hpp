#pragma once
// An authorized entry pinned by descriptor. The folder that holds it is
// opened beneath the grant root that covers it, so a folder on the way that
// is swapped for a link between the check and the use is refused instead of
// followed; every later step works relative to that descriptor.
#include <filesystem>
#include <string>

#include "fs/entry_at.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

struct GrantedPath {
  UniqueFd dir;                // the folder holding the entry, opened beneath its grant root
  std::string name;            // one component within `dir`
  std::filesystem::path path;  // the canonical path: messages, locks, answers

  EntryAt at() const { return EntryAt{dir.get(), name, path}; }
  // The folder holding the entry (for messages).
  std::filesystem::path parent_path() const { return path.parent_path(); }
};

// Opens the folder of `target` (canonical, at or beneath `root`) beneath the
// canonical grant root `root`. A link met on the way that leads out of the
// root, or any link above it, is refused with access_denied.
Result<GrantedPath, NativeError> open_granted(const std::filesystem::path& root, const std::filesystem::path& target);

// The folder `folder` (absolute, no "." or ".." parts) opened only when no
// component on its way is a link: it is then its own canonical path as it is
// opened. The errno otherwise (ELOOP for a link).
Result<UniqueFd, int> open_folder_without_links(const std::filesystem::path& folder);

// For callers that hold a path already checked (or need no grant): its
// folder opened by path, with the last component as the name.
Result<GrantedPath, NativeError> open_parent_by_path(const std::filesystem::path& path);

// The entry itself opened as a folder (no link followed).
Result<UniqueFd, NativeError> open_granted_directory(const GrantedPath& entry);

// openat on the entry without following a final link; the fd or errno.
Result<UniqueFd, int> open_entry_at(const EntryAt& entry, int flags, mode_t mode = 0);

}  // namespace velmar
