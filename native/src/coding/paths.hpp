#pragma once
// The path rules every coding operation shares: which names are never
// copied or applied (dependencies, secrets, the app's own files), the form
// of a relative path, and the descent below a held folder that never
// crosses a symbolic link.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::coding {

inline constexpr std::size_t kMaxRelativeBytes = 1024;
inline constexpr std::size_t kMaxComponents = 32;

// One name of a path: true when it is never copied or applied.
bool excluded_name(std::string_view name);
// True when any component of the `/`-separated path is excluded.
bool excluded(std::string_view path);

// The text itself when it is an acceptable relative path.
Result<std::string, NativeError> relative(std::string_view text);

// The folder that holds `rel`'s last component, opened below `base` one
// level at a time without following links; with `create`, missing folders
// are made on the way.
struct PlacedEntry {
  UniqueFd dir;
  std::filesystem::path dir_shown;
  std::string name;
};
Result<PlacedEntry, NativeError> safe_path(int base, const std::filesystem::path& base_shown, std::string_view rel,
                                           bool create);

// Opens a folder without following a final link (O_DIRECTORY|O_NOFOLLOW).
UniqueFd open_directory_at(int dir, const char* name);

}  // namespace velmar::coding
