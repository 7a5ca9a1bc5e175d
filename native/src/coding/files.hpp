#pragma once
// Every coding file goes through these: a bounded whole-file read that
// never follows a link, and the write of a new file in a folder held open
// (temporary file, rename without replacement).
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::coding {

inline constexpr std::size_t kMaxFileBytes = 4194304;

// The whole regular file `name` of the open folder `dir` (shown as `shown`).
Result<std::string, NativeError> bytes_at(int dir, const std::string& name, const std::filesystem::path& shown);
Result<std::string, NativeError> bytes(const std::filesystem::path& path);
// The same from a file already opened without following links.
Result<std::string, NativeError> bytes_of(UniqueFd file, const std::filesystem::path& shown);

// Publishes `data` as the new file `name` in the open folder `dir` with
// `mode`; already_exists when anything is there. Nothing is flushed: the
// caller puts the whole tree on the device at once (sync_file_system)
// before anything uses it.
Result<Ok, NativeError> write_new_at(int dir, const std::filesystem::path& shown_dir, const std::string& name,
                                     std::string_view data, mode_t mode);

}  // namespace velmar::coding
