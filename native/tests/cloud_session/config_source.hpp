#pragma once
// The configuration directory as the shell gives it to the cloud stores:
// made (0700) on first use.
#include <filesystem>

#include "cloud_index/config_root.hpp"

namespace velmar::cloud_session::test {

inline cloud::ConfigDirSource config_source(std::filesystem::path dir) {
  return [dir]() -> Result<std::filesystem::path, NativeError> {
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    return dir;
  };
}

}  // namespace velmar::cloud_session::test
