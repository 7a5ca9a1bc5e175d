/*
 * Turns a path into an opened folder plus entry name, or a refusal. The usual way is a syntax
 * check, resolution to the canonical location, the search for a grant root that covers that
 * location, and the opening beneath that root. The functions differ in how much of the path must
 * exist and be resolved; the two that answer with a bool use the same registry to tell where a
 * path lies or whether its entry is gone.
 */
#include "fs/authorize.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "fs/path_syntax.hpp"
#include "fs/real_path.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

Result<std::shared_ptr<GrantRegistry>, NativeError> registry(const StateRegistry& states) {
  auto r = states.try_get<GrantRegistry>();
  if (!r) return fail(NativeError::invalid("Native grant registry is unavailable"));
  return r;
}

// A link may lead to a name that is not UTF-8; no answer could name it.
Result<Ok, NativeError> require_utf8(const fs::path& p) {
  if (!is_valid_utf8(p.native())) return fail(NativeError::invalid("Path must be valid UTF-8"));
  return Ok{};
}

}  // namespace

Result<GrantedPath, NativeError> authorize_existing_for_roles(const StateRegistry& states, const fs::path& path,
                                                           std::span<const GrantRole> roles) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  auto canonical = real_path(path);
  if (!canonical) {
    // Only a missing entry becomes not_found; a loop of links or a folder without access keeps its
    // errno, so callers can tell absence from failure.
    if (canonical.error() == ENOENT) return fail(NativeError::not_found(display_path(path)));
    return fail(NativeError::io_errno("Resolve path", path, canonical.error()));
  }
  VELMAR_TRY_VOID(require_utf8(*canonical));
  VELMAR_TRY(auto grants, registry(states));
  // The grant is judged on the canonical path, so a link inside a granted folder that leads
  // elsewhere is judged by where it leads.
  VELMAR_TRY(fs::path root, grants->grant_root(*canonical, roles));
  return open_granted(root, *canonical);
}

Result<Ok, NativeError> authorize_opened_for_roles(const StateRegistry& states, const fs::path& path,
                                                   std::span<const GrantRole> roles) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  VELMAR_TRY_VOID(require_utf8(path));
  VELMAR_TRY(auto grants, registry(states));
  VELMAR_TRY(fs::path root, grants->grant_root(path, roles));
  (void)root;
  return Ok{};
}

Result<GrantedPath, NativeError> authorize_create_for_roles(const StateRegistry& states, const fs::path& path,
                                                         std::span<const GrantRole> roles) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  VELMAR_TRY_VOID(validate_leaf(path));
  // A dangling link does not exist when followed, so it takes the second way and is authorized by
  // its own name.
  if (exists_followed(path)) return authorize_existing_for_roles(states, path, roles);
  return authorize_name_in_folder_for_roles(states, path, roles);
}

Result<GrantedPath, NativeError> authorize_name_in_folder_for_roles(const StateRegistry& states, const fs::path& path,
                                                                    std::span<const GrantRole> roles,
                                                                    const NameInFolderTexts& texts) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  VELMAR_TRY_VOID(validate_leaf(path));
  fs::path normalized = normalized_path(path.native());
  fs::path parent = normalized.parent_path();
  // The file system root is its own parent, so it is refused here along with a path that has no
  // parent.
  if (parent.empty() || parent == normalized) return fail(NativeError::invalid(texts.no_parent));
  auto canonical_parent = real_path(parent);
  if (!canonical_parent) return fail(NativeError::io_errno(texts.resolve_parent, parent, canonical_parent.error()));
  fs::path name = normalized.filename();
  if (name.empty()) return fail(NativeError::invalid(texts.no_name));
  // Only the parent was resolved; a link at the name itself stays unfollowed, and the grant is
  // checked for the place where the name lies.
  fs::path joined = *canonical_parent / name;
  VELMAR_TRY_VOID(require_utf8(joined));
  VELMAR_TRY(auto grants, registry(states));
  VELMAR_TRY(fs::path root, grants->grant_root(joined, roles));
  return open_granted(root, joined);
}

Result<GrantedPath, NativeError> authorize_existing_or_create_for_roles(const StateRegistry& states, const fs::path& path,
                                                                     std::span<const GrantRole> roles) {
  // Both branches validate the path themselves, and the create branch looks for the entry again,
  // so one that appears in between is still resolved as existing.
  if (exists_followed(path)) return authorize_existing_for_roles(states, path, roles);
  return authorize_create_for_roles(states, path, roles);
}

Result<bool, NativeError> lies_in_grant(const StateRegistry& states, const fs::path& path,
                                        std::span<const GrantRole> roles) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  VELMAR_TRY(auto grants, registry(states));
  fs::path rest;
  fs::path at = normalized_path(path.native());
  for (;;) {
    // Any failure to resolve leads one folder up, not just a missing name. For /a/x/y where only
    // /a exists, rest grows from "y" to "x/y" and the check is made on the canonical /a joined
    // with it.
    if (auto canonical = real_path(at)) return grants->grant_root(*canonical / rest, roles).ok();
    if (at == at.parent_path()) return false;
    // Joining onto an empty rest would leave a trailing separator, so the first name is taken
    // alone.
    rest = rest.empty() ? at.filename() : at.filename() / rest;
    at = at.parent_path();
  }
}

bool known_gone(const StateRegistry& states, const fs::path& path, std::span<const GrantRole> roles) {
  if (!validate_absolute_path(path)) return false;
  auto grants = registry(states);
  if (!grants) return false;
  fs::path missing;  // the part below the deepest folder that exists
  fs::path at = normalized_path(path.native());
  auto canonical = real_path(at);
  while (!canonical) {
    // Only a name that is not there leads up; a folder that cannot be read says nothing.
    if (canonical.error() != ENOENT || at == at.parent_path()) return false;
    missing = missing.empty() ? at.filename() : at.filename() / missing;
    at = at.parent_path();
    canonical = real_path(at);
  }
  // The path resolved at once, so its entry exists.
  if (missing.empty()) return false;
  auto root = (*grants)->grant_root(*canonical / missing, roles);
  if (!root) return false;
  // The deepest existing folder must not lie above the root. With root /mnt/d not mounted and the
  // path /mnt/d/x, that folder is /mnt, whose relative path is "..", so nothing is claimed.
  const fs::path inside = canonical->lexically_relative(*root);
  if (inside.empty() || *inside.begin() == "..") return false;
  // Confirmed through the folder opened beneath the root, not by name.
  auto folder = open_granted(*root, *canonical / *missing.begin());
  if (!folder) return false;
  struct stat st{};
  // The first missing name decides, since nothing can exist below it. Links are not followed, so a
  // dangling link counts as present, and an error other than ENOENT proves nothing.
  return ::fstatat(folder->dir.get(), folder->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace velmar
