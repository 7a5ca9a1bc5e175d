#pragma once
// Rules on the text of a path alone, checked before anything on disk is
// touched, and component-wise path comparison.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Absolute, no `..` component, no NUL byte; checked in that order.
Result<Ok, NativeError> validate_absolute_path(const std::filesystem::path& path);

// The last component exists and is not empty, `.` or `..`.
Result<Ok, NativeError> validate_leaf(const std::filesystem::path& path);

// A NUL-terminated copy for system calls.
Result<std::string, NativeError> c_path(const std::filesystem::path& path);

// True when both paths exist (links followed) and name the same entry: equal
// device and inode. Case-insensitive volumes make two spellings one entry.
bool paths_resolve_to_same_entry(const std::filesystem::path& a, const std::filesystem::path& b);

// The components of a path split at "/", without empty and "." parts.
std::vector<std::string_view> path_components(std::string_view path);

// Component-wise: /a/bc does not start with /a/b; every path starts with
// itself. Bytes are compared exactly.
bool path_starts_with(std::string_view path, std::string_view prefix);
bool paths_equal(std::string_view a, std::string_view b);
inline bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return paths_equal(std::string_view(a.native()), std::string_view(b.native()));
}

// The queue of opened paths and the page carry paths as text; only a path
// whose text is exactly its bytes (valid UTF-8, no backslash) can be granted
// and later named without ambiguity.
bool is_exact_path_text(std::string_view path);

// The path joined back from its components ("/" for the root).
std::string normalized_path(std::string_view path);

// Whether the path names anything beneath "/" (not the root itself), and its
// parent with "." and repeated separators removed.
inline bool has_parent(const std::filesystem::path& p) { return !path_components(p.native()).empty(); }
inline std::filesystem::path parent_of(const std::filesystem::path& p) {
  return std::filesystem::path(normalized_path(p.native())).parent_path();
}

}  // namespace velmar
