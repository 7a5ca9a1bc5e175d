#pragma once
// The application configuration directory as the cloud files use it: made
// private by the shell's resolver, resolved to its canonical form, and held
// open so that every file of the cloud index is reached beneath it.
#include <filesystem>
#include <functional>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::cloud {

// Gives the directory, created 0700 and owned by the user; its failure is
// already worded as the configuration directory's error.
using ConfigDirSource = std::function<Result<std::filesystem::path, NativeError>()>;

struct ConfigRoot {
  UniqueFd dir;                // the canonical directory, opened without following a link
  std::filesystem::path path;  // canonical and absolute
};

Result<ConfigRoot, NativeError> app_config_root(const ConfigDirSource& source);

}  // namespace velmar::cloud
