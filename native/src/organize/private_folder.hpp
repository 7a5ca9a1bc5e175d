#pragma once
// The organize migration's private folders beside the library (its recovery
// copy and its transaction folder): created fresh under a prefix that names
// the root, never reusing an existing name.
#include <filesystem>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::organize {

// The new folder's name in `parent` (`prefix` and a fresh `suffix`),
// created with mode 0700. When every attempted name was taken, the organize
// refusal `exhausted`.
Result<std::string, NativeError> create_private_folder(int parent_fd, const std::filesystem::path& parent,
                                                       const std::string& prefix, const char* step,
                                                       const char* exhausted, std::string (*suffix)());

}  // namespace velmar::organize
