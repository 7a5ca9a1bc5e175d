#pragma once
// Where this process was installed, when self-update may replace it.
#include <filesystem>
#include <string>

#include "app/update/update_state.hpp"

namespace velmar::update {

struct InstallLocation {
  std::filesystem::path dir;         // ".../velmar", swapped as a whole
  std::filesystem::path executable;  // ".../velmar/velmar"
};

// The executable must be "velmar" inside a directory named "velmar", and
// both that directory and its parent must be writable: a build tree, a
// system location or a packaged copy is never overwritten.
Result<InstallLocation, std::string> install_location(const UpdateState& state);

// Siblings of the install directory that hold a staged or replaced tree.
inline constexpr std::string_view kStagingPrefix = ".velmar-update-";

}  // namespace velmar::update
