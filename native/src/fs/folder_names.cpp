/*
 * Lists an open folder through a duplicate descriptor, which closedir closes in place of the
 * caller's.
 */
#include "fs/folder_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace velmar {

Result<std::vector<std::string>, int> folder_names_at(int dir) {
  const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(errno);
  DIR* stream = ::fdopendir(copy);
  if (!stream) {
    // Saved first, since close may overwrite errno.
    const int err = errno;
    ::close(copy);
    return fail(err);
  }
  // The duplicate shares its offset with `dir`.
  ::rewinddir(stream);
  std::vector<std::string> names;
  int err = 0;
  for (;;) {
    // readdir answers null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* e = ::readdir(stream);
    if (!e) {
      err = errno;
      break;
    }
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  if (err) return fail(err);
  return names;
}

}  // namespace velmar
