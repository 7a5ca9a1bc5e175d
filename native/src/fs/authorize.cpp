#include "fs/authorize.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "fs/path_syntax.hpp"
#include "fs/real_path.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

Result<std::shared_ptr<GrantRegistry>, NativeError> registry(const StateRegistry& states) {
  auto r = states.try_get<GrantRegistry>();
  if (!r) return fail(NativeError::invalid("Native grant registry is unavailable"));
  return r;
}

}  // namespace

Result<fs::path, NativeError> authorize_existing_for_roles(const StateRegistry& states, const fs::path& path,
                                                           std::span<const GrantRole> roles) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  auto canonical = real_path(path);
  if (!canonical) {
    if (canonical.error() == ENOENT) return fail(NativeError::not_found(display_path(path)));
    return fail(NativeError::io_errno("Resolve path", path, canonical.error()));
  }
  VELMAR_TRY(auto grants, registry(states));
  VELMAR_TRY_VOID(grants->authorize_resolved(*canonical, roles));
  return *canonical;
}

Result<fs::path, NativeError> authorize_create_for_roles(const StateRegistry& states, const fs::path& path,
                                                         std::span<const GrantRole> roles) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  VELMAR_TRY_VOID(validate_leaf(path));
  if (exists_followed(path)) return authorize_existing_for_roles(states, path, roles);
  fs::path normalized = normalized_path(path.native());
  fs::path parent = normalized.parent_path();
  if (parent.empty() || parent == normalized) return fail(NativeError::invalid("Destination has no parent directory"));
  auto canonical_parent = real_path(parent);
  if (!canonical_parent) return fail(NativeError::io_errno("Resolve destination directory", parent, canonical_parent.error()));
  fs::path name = normalized.filename();
  if (name.empty()) return fail(NativeError::invalid("Destination has no file name"));
  fs::path joined = *canonical_parent / name;
  VELMAR_TRY(auto grants, registry(states));
  VELMAR_TRY_VOID(grants->authorize_resolved(joined, roles));
  return joined;
}

Result<fs::path, NativeError> authorize_existing_or_create_for_roles(const StateRegistry& states, const fs::path& path,
                                                                     std::span<const GrantRole> roles) {
  if (exists_followed(path)) return authorize_existing_for_roles(states, path, roles);
  return authorize_create_for_roles(states, path, roles);
}

}  // namespace velmar
