#include "fs/batch_authorize.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "fs/path_syntax.hpp"
#include "fs/real_path.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace fs = std::filesystem;

Result<fs::path, int> BatchAuthorizer::canonical_folder(const std::string& folder) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& [spelled, canonical] : resolved_)
      if (!spelled.empty() && spelled == folder) return canonical;
  }
  auto canonical = real_path(folder);
  if (!canonical) return canonical;
  std::lock_guard lock(mutex_);
  resolved_[next_] = {folder, *canonical};
  next_ = (next_ + 1) % resolved_.size();
  return canonical;
}

// The same steps as the single authorization, in its order, with the
// folder's resolving and opening reused; nothing when the path must take
// the single authorization instead.
std::optional<GrantedPath> BatchAuthorizer::reused(const fs::path& path) {
  if (!has_parent(path) || normalized_path(path.native()) != path.native()) return std::nullopt;
  auto folder = canonical_folder(path.parent_path().native());
  if (!folder) return std::nullopt;
  const fs::path canonical = *folder / path.filename();
  if (!is_valid_utf8(canonical.native())) return std::nullopt;
  auto grants = states_.try_get<GrantRegistry>();
  if (!grants) return std::nullopt;
  auto root = grants->grant_root(canonical, roles_);
  if (!root) return std::nullopt;
  auto opened = folders_.open(*root, canonical);
  if (!opened) return std::nullopt;
  // realpath would have followed a link here, and reported a missing entry.
  struct stat st{};
  if (::fstatat(opened->dir.get(), opened->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
    return std::nullopt;
  return std::move(*opened);
}

Result<GrantedPath, NativeError> BatchAuthorizer::existing(const fs::path& path) {
  VELMAR_TRY_VOID(validate_absolute_path(path));
  if (auto opened = reused(path)) return std::move(*opened);
  return authorize_existing_for_roles(states_, path, roles_);
}

}  // namespace velmar
