#pragma once
// The bounded read of one coding file: the whole regular file, never
// through a final link, at most 4 MiB.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

// The file's bytes with the mode of the file actually read (a copy keeps
// its owner-execute bit).
struct FileBytes {
  std::string bytes;
  mode_t mode = 0;
};

// The file `name` in the open folder `dir` (shown as `shown` in messages).
Result<FileBytes, NativeError> file_at(int dir, const std::string& name, const std::filesystem::path& shown);
Result<std::string, NativeError> bytes_at(int dir, const std::string& name, const std::filesystem::path& shown);
// The file at `path`; only its last component is refused as a link.
Result<std::string, NativeError> bytes(const std::filesystem::path& path);

}  // namespace velmar::coding_review
