/*
 * Checks and compares paths by their text, split into components so that repeated slashes and "."
 * parts make no difference. path_components does the splitting, and the absolute and leaf checks,
 * the comparisons and normalized_path build on it. paths_resolve_to_same_entry asks the disk
 * instead, since text cannot tell that two spellings name one entry.
 */
#include "fs/path_syntax.hpp"

#include <sys/stat.h>

#include "support/utf8.hpp"

namespace velmar {

namespace fs = std::filesystem;

Result<Ok, NativeError> validate_absolute_path(const fs::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text.front() != '/') return fail(NativeError::invalid("Path must be absolute"));
  for (auto part : path_components(text))
    if (part == "..")
      return fail(NativeError::invalid("Path cannot contain parent or current-directory components"));
  if (text.find('\0') != std::string::npos) return fail(NativeError::invalid("Path contains an invalid null byte"));
  return Ok{};
}

Result<Ok, NativeError> validate_leaf(const fs::path& path) {
  auto parts = path_components(path.native());
  if (parts.empty() || parts.back() == "..") return fail(NativeError::invalid("Path has no file name"));
  return Ok{};
}

Result<std::string, NativeError> c_path(const fs::path& path) {
  // A system call reads up to the first NUL, so a path "/a", NUL, "b" would reach it as "/a".
  if (path.native().find('\0') != std::string::npos)
    return fail(NativeError::invalid("Path contains an invalid null byte"));
  return path.native();
}

bool paths_resolve_to_same_entry(const fs::path& a, const fs::path& b) {
  struct stat sa{}, sb{};
  // A failed stat on either side also answers false, so false does not prove that the entries
  // differ.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The views point into the caller's text, which must outlive them. "/a//b/./c" gives a, b and c;
// ".." is kept, so that the validators can refuse it.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    auto part = path.substr(i, j - i);
    if (!part.empty() && part != ".") parts.push_back(part);
    i = j + 1;
  }
  return parts;
}

bool path_starts_with(std::string_view path, std::string_view prefix) {
  // Components lose the leading slash, so without this test the relative "a/b" would start with
  // "/a".
  if (path.starts_with('/') != prefix.starts_with('/')) return false;
  auto p = path_components(path), q = path_components(prefix);
  if (q.size() > p.size()) return false;
  for (std::size_t i = 0; i < q.size(); ++i)
    if (p[i] != q[i]) return false;
  return true;
}

bool is_exact_path_text(std::string_view path) {
  return is_valid_utf8(path) && path.find('\\') == std::string_view::npos;
}

bool paths_equal(std::string_view a, std::string_view b) {
  return a.starts_with('/') == b.starts_with('/') && path_components(a) == path_components(b);
}

std::string normalized_path(std::string_view path) {
  std::string out;
  for (auto part : path_components(path)) {
    out += '/';
    out += part;
  }
  if (out.empty()) return "/";
  // Each part was added with a slash before it, so a relative "a/./b" stands as "/a/b" here and
  // loses its first byte.
  if (!path.starts_with('/')) out.erase(0, 1);
  return out;
}

}  // namespace velmar
