#pragma once
// The files of a workspace's working copy, read through descriptors
// beneath its folder: every regular file that is not excluded, within the
// copy limits. A link anywhere in the copy is refused, never followed.
#include <filesystem>
#include <map>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

// Relative path (`/`-separated) to the file's bytes, in byte order.
using FileMap = std::map<std::string, std::string>;

// `root` is an open folder (shown as `shown` in messages).
Result<FileMap, NativeError> read_working_copy(int root, const std::filesystem::path& shown);

}  // namespace velmar::coding_review
