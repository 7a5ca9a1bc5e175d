#include "app/update/tree_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "fs/fs_step.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

namespace velmar::update {

namespace {

struct Identity {
  dev_t dev;
  ino_t ino;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

UniqueFd open_dir_at(int dir_fd, const char* name) {
  return UniqueFd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Unlinks every non-directory entry of `dir` and answers the name of one
// subdirectory left in it, or nothing once it is empty.
Result<std::optional<std::string>, int> clear_files(int dir) {
  const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(errno);
  DIR* stream = ::fdopendir(copy);
  if (!stream) {
    const int err = errno;
    ::close(copy);
    return fail(err);
  }
  std::optional<std::string> subdir;
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(stream);
    if (!e) {
      err = errno;
      break;
    }
    const std::string child = e->d_name;
    if (child == "." || child == "..") continue;
    if (::unlinkat(dir, child.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) {
      err = errno;
      break;
    }
    subdir = child;
    break;
  }
  ::closedir(stream);
  if (err != 0) return fail(err);
  return subdir;
}

}  // namespace

Result<Ok, std::string> remove_tree_at(int dir_fd, const std::string& name) {
  if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT) return Ok{};
  if (errno != EISDIR && errno != EPERM) return fail(name + ": " + os_error_text(errno));

  // Depth first, holding only the folder being emptied. The way back up is
  // its "..", checked against the identity remembered on the way down, so a
  // folder moved meanwhile stops the removal instead of redirecting it.
  UniqueFd current = open_dir_at(dir_fd, name.c_str());
  if (!current) return fail(name + ": " + os_error_text(errno));
  std::vector<std::string> names;  // the path below `name`, one part per level
  std::vector<Identity> parents;   // the identity of each level's parent
  auto where = [&] {
    std::string path = name;
    for (const auto& part : names) path += "/" + part;
    return path;
  };
  for (;;) {
    auto subdir = clear_files(current.get());
    if (!subdir) return fail(where() + ": " + os_error_text(subdir.error()));
    if (*subdir) {
      auto here = identity(current.get());
      if (!here) return fail(where() + ": " + os_error_text(errno));
      UniqueFd child = open_dir_at(current.get(), (*subdir)->c_str());
      if (!child) return fail(where() + "/" + **subdir + ": " + os_error_text(errno));
      parents.push_back(*here);
      names.push_back(std::move(**subdir));
      current = std::move(child);
      continue;
    }
    if (names.empty()) break;
    UniqueFd parent = open_dir_at(current.get(), "..");
    if (!parent) return fail(where() + "/..: " + os_error_text(errno));
    if (identity(parent.get()) != parents.back()) return fail(where() + ": the folder moved during its removal");
    current = std::move(parent);
    if (::unlinkat(current.get(), names.back().c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      return fail(where() + ": " + os_error_text(errno));
    names.pop_back();
    parents.pop_back();
  }
  current = UniqueFd();
  const int err =
      fs_step("Remove folder", [&] { return sys_errno([&] { return ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR); }); });
  if (err != 0 && err != ENOENT) return fail(name + ": " + os_error_text(err));
  return Ok{};
}

}  // namespace velmar::update
