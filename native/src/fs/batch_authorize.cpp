#include "fs/batch_authorize.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "fs/path_syntax.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace fs = std::filesystem;

// The same steps as the single authorization, in its order, for a path that
// is its own canonical path; nothing when it must take the single one.
std::optional<GrantedPath> BatchAuthorizer::plain(const fs::path& path) {
  if (!has_parent(path) || normalized_path(path.native()) != path.native()) return std::nullopt;
  // No link on the folder's way: realpath would answer the folder unchanged.
  auto dir = open_folder_without_links(path.parent_path());
  if (!dir) return std::nullopt;
  if (!is_valid_utf8(path.native())) return std::nullopt;
  auto grants = states_.try_get<GrantRegistry>();
  if (!grants) return std::nullopt;
  if (!grants->grant_root(path, roles_)) return std::nullopt;
  // realpath would have followed a link here, and reported a missing entry.
  struct stat st{};
  if (::fstatat(dir->get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
    return std::nullopt;
  return GrantedPath{std::move(*dir), path.filename().native(), path};
}

Result<GrantedPath, NativeError> BatchAuthorizer::existing(const fs::path& path) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  if (auto opened = plain(path)) return std::move(*opened);
  return authorize_existing_for_roles(states_, path, roles_);
}

}  // namespace velmar
