#pragma once
// Files that layout transactions create inside their private folders.
#include <filesystem>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// Creates `path` (0600, nothing may exist there, not even a dangling link),
// writes all of `bytes` and flushes them. The folder is not flushed.
Result<Ok, NativeError> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                                       std::string_view operation);
// The same, the flush left to flush_new_file: for a file nothing relies on
// until later, whose flush need not hold up the work in between.
Result<Ok, NativeError> write_new_file_unflushed(const std::filesystem::path& path, std::string_view bytes,
                                                 std::string_view operation);
// The flush write_new_file makes, of a file written without it.
Result<Ok, NativeError> flush_new_file(const std::filesystem::path& path);

}  // namespace velmar::project_layout
