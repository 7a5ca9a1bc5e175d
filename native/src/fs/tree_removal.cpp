#include "fs/tree_removal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "fs/entry_at.hpp"
#include "fs/folder_names.hpp"
#include "fs/fs_step.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

namespace {

Result<EntryIdentity, int> identity(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(errno);
  return EntryIdentity::of(st);
}

UniqueFd open_folder_at(int dir, const char* name) {
  return UniqueFd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Unlinks every entry of `dir` that is not a folder and answers the name of
// one folder left in it, or nothing once it is empty.
Result<std::optional<std::string>, int> clear_files(int dir) {
  auto names = folder_names_at(dir);
  if (!names) return fail(names.error());
  for (const std::string& child : *names) {
    if (::unlinkat(dir, child.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) return fail(errno);
    return std::optional<std::string>(child);
  }
  return std::optional<std::string>();
}

Result<Ok, TreeRemovalError> remove_tree(int dir, const std::string& name) {
  if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return Ok{};
  if (errno != EISDIR && errno != EPERM) return fail(TreeRemovalError{errno, name});

  // Depth first, holding only the folder being emptied. The way back up is
  // its "..", checked against the identity remembered on the way down.
  UniqueFd current = open_folder_at(dir, name.c_str());
  if (!current) return fail(TreeRemovalError{errno, name});
  std::vector<std::string> names;  // the path below `name`, one part per level
  std::vector<EntryIdentity> parents;  // the identity of each level's parent
  auto where = [&](std::string_view last = {}) {
    std::string path = name;
    for (const auto& part : names) path += "/" + part;
    if (!last.empty()) path += "/" + std::string(last);
    return path;
  };
  for (;;) {
    auto folder = clear_files(current.get());
    if (!folder) return fail(TreeRemovalError{folder.error(), where()});
    if (*folder) {
      auto here = identity(current.get());
      if (!here) return fail(TreeRemovalError{here.error(), where()});
      UniqueFd child = open_folder_at(current.get(), (*folder)->c_str());
      if (!child) return fail(TreeRemovalError{errno, where(**folder)});
      parents.push_back(*here);
      names.push_back(std::move(**folder));
      current = std::move(child);
      continue;
    }
    if (names.empty()) break;
    UniqueFd parent = open_folder_at(current.get(), "..");
    if (!parent) return fail(TreeRemovalError{errno, where("..")});
    auto up = identity(parent.get());
    if (!up) return fail(TreeRemovalError{up.error(), where("..")});
    if (*up != parents.back()) return fail(TreeRemovalError{ESTALE, where()});
    current = std::move(parent);
    if (::unlinkat(current.get(), names.back().c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      return fail(TreeRemovalError{errno, where()});
    names.pop_back();
    parents.pop_back();
  }
  current = UniqueFd();
  if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return fail(TreeRemovalError{errno, name});
  return Ok{};
}

}  // namespace

Result<Ok, TreeRemovalError> remove_tree_at(int dir, const std::string& name, std::string_view step) {
  std::string where = name;
  int err = fs_step(step, [&] {
    auto removed = remove_tree(dir, name);
    if (removed) return 0;
    where = std::move(removed.error().where);
    return removed.error().err;
  });
  if (err) return fail(TreeRemovalError{err, std::move(where)});
  return Ok{};
}

}  // namespace velmar
