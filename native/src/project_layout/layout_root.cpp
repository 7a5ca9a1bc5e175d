#include "project_layout/layout_root.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/path_syntax.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

Result<fs::path, NativeError> exact_input_path(std::string_view text) {
  fs::path path{std::string(text)};
  VELMAR_TRY_VOID(validate_absolute_path(path));
  return path;
}

Result<Ok, NativeError> reject_symlink_managed_root(const fs::path& root) {
  VELMAR_TRY_VOID(validate_absolute_path(root));
  std::string built;
  for (auto part : path_components(root.native())) {
    built += '/';
    built += part;
    struct stat st{};
    if (::lstat(built.c_str(), &st) != 0) {
      if (errno == ENOENT) return fail(NativeError::not_found(display_path(built)));
      return fail(NativeError::io_errno("Inspect project-layout root component", fs::path(built), errno));
    }
    if (S_ISLNK(st.st_mode))
      return fail(NativeError::invalid("The Velmar root cannot pass through the symbolic link " + display_path(built)));
  }
  return Ok{};
}

Result<fs::path, NativeError> resolve_root(const fs::path& root) {
  VELMAR_TRY_VOID(reject_symlink_managed_root(root));
  struct stat st{};
  if (::lstat(root.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(NativeError::not_found(display_path(root)));
    return fail(NativeError::io_errno("Inspect project-layout root", root, errno));
  }
  if (S_ISLNK(st.st_mode)) return fail(NativeError::invalid("The Velmar root cannot be a symbolic link"));
  if (!S_ISDIR(st.st_mode)) return fail(NativeError::invalid("The project-layout root must be a directory"));
  // No component is a link and none is "..", so the path itself is the
  // canonical one. Resolving it again by name would follow a folder swapped
  // for a link since the check, and every later step would work outside.
  return fs::path(normalized_path(root.native()));
}

Result<PathLock, NativeError> lock_layout_root(const fs::path& canonical_root) {
  return lock_path(canonical_root, "Project-layout lock is poisoned");
}

}  // namespace velmar::project_layout
