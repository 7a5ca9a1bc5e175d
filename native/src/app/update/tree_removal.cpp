#include "app/update/tree_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

namespace velmar::update {

Result<Ok, std::string> remove_tree_at(int dir_fd, const std::string& name) {
  if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT) return Ok{};
  if (errno != EISDIR && errno != EPERM) return fail(name + ": " + os_error_text(errno));
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail(name + ": " + os_error_text(errno));
  std::vector<std::string> children;
  {
    DIR* dir = ::fdopendir(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir) return fail(name + ": " + os_error_text(errno));
    while (dirent* e = ::readdir(dir)) {
      const std::string child = e->d_name;
      if (child != "." && child != "..") children.push_back(child);
    }
    ::closedir(dir);
  }
  for (const auto& child : children) VELMAR_TRY_VOID(remove_tree_at(fd.get(), child));
  if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    return fail(name + ": " + os_error_text(errno));
  return Ok{};
}

}  // namespace velmar::update
