#pragma once
// The descent below a held folder to the folder of one relative path, one
// level at a time, never crossing a symbolic link.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::coding_review {

// The open folder that holds `rel`'s last component, and that name. The
// last component itself is not examined: the read or write that uses it
// refuses a link there.
struct PlacedEntry {
  UniqueFd dir;
  std::filesystem::path dir_shown;
  std::string name;
};

// `rel` must be a relative path that is not excluded. With `create`,
// missing folders are made on the way.
Result<PlacedEntry, NativeError> safe_path(int base, const std::filesystem::path& base_shown, std::string_view rel,
                                           bool create);

// Opens a folder for reading without following a final link.
UniqueFd open_directory_at(int dir, const char* name);

}  // namespace velmar::coding_review
