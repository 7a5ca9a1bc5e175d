#pragma once
// Path resolution shared by the grant registry, authorization and renames.
#include <filesystem>

#include "support/result.hpp"

namespace velmar {

// realpath(3): the canonical path with every link resolved; errno on failure
// (EINVAL for a path holding a NUL byte).
Result<std::filesystem::path, int> real_path(const std::filesystem::path& p);

// Whether something is reachable at `p` when links are followed (never
// for a path holding a NUL byte).
bool exists_followed(const std::filesystem::path& p);

}  // namespace velmar
