/*
 * Keeps a locked set of absolute paths, normalised alike when recorded and when asked: "/a//b/"
 * matches "/a/b", but "/a/b/c" does not.
 */
#include "fs/file_access_scope.hpp"

#include "fs/path_syntax.hpp"

namespace velmar {

void FileAccessScope::allow(const std::filesystem::path& path) {
  // A relative path is dropped silently and so never matches.
  if (!path.is_absolute()) return;
  std::lock_guard lock(mutex_);
  paths_.insert(normalized_path(path.native()));
}

bool FileAccessScope::allows(const std::filesystem::path& path) const {
  if (!path.is_absolute()) return false;
  std::lock_guard lock(mutex_);
  return paths_.contains(normalized_path(path.native()));
}

std::shared_ptr<FileAccessScope> file_access_scope(StateRegistry& states) {
  if (auto scope = states.try_get<FileAccessScope>()) return scope;
  return states.manage(std::make_shared<FileAccessScope>());
}

}  // namespace velmar
