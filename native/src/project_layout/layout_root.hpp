#pragma once
// The checks a layout root and the paths from the page or a journal pass
// before anything is read or changed, and the root lock.
#include <filesystem>
#include <string_view>

#include "fs/path_locks.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// Exactly the text's bytes as a path, once it is absolute without `..`.
Result<std::filesystem::path, NativeError> exact_input_path(std::string_view text);

// No symbolic link on any component from `/` to the root itself.
Result<Ok, NativeError> reject_symlink_managed_root(const std::filesystem::path& root);

// The canonical path of a root that is a real directory reached without links.
Result<std::filesystem::path, NativeError> resolve_root(const std::filesystem::path& root);

// The lock every layout command and recovery holds on its canonical root.
Result<PathLock, NativeError> lock_layout_root(const std::filesystem::path& canonical_root);

}  // namespace velmar::project_layout
