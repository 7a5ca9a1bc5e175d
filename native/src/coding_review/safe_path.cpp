#include "coding_review/safe_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "coding_review/limits.hpp"
#include "coding_review/path_rules.hpp"

namespace velmar::coding_review {

namespace fs = std::filesystem;

UniqueFd open_directory_at(int dir, const char* name) {
  return UniqueFd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Result<PlacedEntry, NativeError> safe_path(int base, const fs::path& base_shown, std::string_view rel, bool create) {
  VELMAR_TRY_VOID(relative(rel));
  if (excluded(rel)) return fail(NativeError::invalid(kExcludedPath));
  std::vector<std::string> parts = path_components(rel);
  PlacedEntry placed{UniqueFd(::fcntl(base, F_DUPFD_CLOEXEC, 0)), base_shown, parts.back()};
  if (!placed.dir) return fail(NativeError::io_errno("Inspect coding subdirectory", base_shown, errno));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& name = parts[i];
    const fs::path shown = placed.dir_shown / name;
    struct stat st{};
    if (::fstatat(placed.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !create) return fail(NativeError::io_errno("Inspect coding subdirectory", shown, errno));
      if (::mkdirat(placed.dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(NativeError::io_errno("Create coding subdirectory", shown, errno));
    } else if (!S_ISDIR(st.st_mode)) {
      return fail(NativeError::invalid(kLinkTraversal));
    }
    UniqueFd next = open_directory_at(placed.dir.get(), name.c_str());
    if (!next) {
      // Swapped for a link or a file since it was looked at.
      if (errno == ELOOP || errno == ENOTDIR) return fail(NativeError::invalid(kLinkTraversal));
      return fail(NativeError::io_errno("Inspect coding subdirectory", shown, errno));
    }
    placed.dir = std::move(next);
    placed.dir_shown = shown;
  }
  return placed;
}

}  // namespace velmar::coding_review
