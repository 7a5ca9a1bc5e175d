#pragma once
// The bounded read of one coding file: the whole regular file named
// `name` in the open folder `dir`, never through a link, at most 4 MiB.
#include <filesystem>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

Result<std::string, NativeError> bytes_at(int dir, const std::string& name, const std::filesystem::path& shown);

}  // namespace velmar::coding_review
