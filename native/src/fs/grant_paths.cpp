// Path rules of the grant registry: validation, its own text rendering,
// resolution, and how a grant covers a path.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "fs/grant_registry.hpp"
#include "fs/path_syntax.hpp"
#include "fs/real_path.hpp"
#include "support/utf8.hpp"

namespace velmar::grants {

namespace fs = std::filesystem;

// Looks at the text alone, so the path need not exist. A ".." is refused and not resolved, because
// after a symbolic link it leads somewhere else than the text suggests.
Result<Ok, NativeError> validate_requested_path(const fs::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text.front() != '/') return fail(NativeError::invalid("Path must be absolute"));
  for (auto part : path_components(text))
    if (part == "..")
      return fail(NativeError::invalid("Path cannot contain parent or current-directory components"));
  if (!is_valid_utf8(text)) return fail(NativeError::invalid("Path must be valid UTF-8"));
  return Ok{};
}

Result<std::string, NativeError> display_path(const fs::path& path) {
  if (!is_valid_utf8(path.native())) return fail(NativeError::invalid("Path must be valid UTF-8"));
  return path.native();
}

// An existing path is resolved in full, a missing one only through its parent, which must exist.
// With "/a/link" pointing to "/b", a missing "/a/link/new" becomes "/b/new"; "/a/none/new" fails
// when "/a/none" is missing too.
Result<fs::path, NativeError> canonicalize_if_possible(const fs::path& path) {
  VELMAR_TRY_VOID(validate_requested_path(path));
  if (exists_followed(path)) {
    auto canonical = real_path(path);
    if (!canonical) return fail(NativeError::io_errno("Resolve path", path, canonical.error()));
    return *canonical;
  }
  auto parts = path_components(path.native());
  if (parts.empty()) return fail(NativeError::invalid("Path has no parent directory"));
  fs::path parent = normalized_path(path.native());
  std::string name(parts.back());
  parent = parent.parent_path();
  auto canonical_parent = real_path(parent);
  if (!canonical_parent) return fail(NativeError::io_errno("Resolve path", parent, canonical_parent.error()));
  // The last component stays as given: a dangling link keeps its own path.
  return *canonical_parent / name;
}

Result<fs::path, NativeError> resolve_existing_or_parent(const fs::path& path) {
  VELMAR_TRY_VOID(validate_requested_path(path));
  auto canonical = real_path(path);
  if (canonical) return *canonical;
  // ENOENT does not tell whether the last name or an earlier one is missing; the call sorts that
  // out. Other errors are reported, not taken for a path still to be created.
  if (canonical.error() == ENOENT) return canonicalize_if_possible(path);
  return fail(NativeError::io_errno("Resolve selected path", path, canonical.error()));
}

// A workspace folder grant on "/w" covers "/w/a.txt" as well. A single-file or local-resource
// grant covers just its own path, even when its kind is directory. Both texts should be resolved
// already, as links are not followed here.
bool grant_matches_path(const GrantRecord& grant, std::string_view path) {
  bool tree = grant.kind == GrantKind::Directory && grant.role != GrantRole::SingleFile &&
              grant.role != GrantRole::LocalResource;
  return tree ? path_starts_with(path, grant.path) : paths_equal(path, grant.path);
}

}  // namespace velmar::grants
