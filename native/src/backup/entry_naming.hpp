#pragma once
// Entry names of a backup: each file's path relative to the deepest folder
// that holds every file, joined with "/".
#include <filesystem>
#include <string>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::backup {

// The deepest folder that is a component-wise prefix of every path; for
// one file its folder. `paths` is not empty.
std::filesystem::path common_parent(const std::vector<std::filesystem::path>& paths);

Result<std::string, NativeError> archive_name(const std::filesystem::path& file, const std::filesystem::path& parent);

}  // namespace velmar::backup
