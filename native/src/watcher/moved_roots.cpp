/*
 * Finds watched roots that were renamed within their own folder and moves the watch to the new
 * name. The identity from the previous snapshot is looked up in the parent folder, the new path is
 * scanned, and `roots` and `scanned` are changed together. Comparing `previous` with `scanned`
 * afterwards can then pair the two paths as a rename.
 */
#include "watcher/moved_roots.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "support/utf8.hpp"

namespace velmar::watcher {

namespace {

// "/a/b" gives "/a"; "/a" and a path without a slash give "/".
std::string parent_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Must spell an identity exactly as scan_roots() does, since the two strings are compared.
std::string identity_of(const struct stat& st) {
  return "unix:" + std::to_string(static_cast<std::uint64_t>(st.st_dev)) + ":" + std::to_string(st.st_ino);
}

// The entry of `folder` with this identity and kind, read through the folder's own descriptor.
std::optional<std::string> find_by_identity(const std::string& folder, const EntrySnapshot& wanted) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // On success the stream owns the descriptor and closedir() closes it; only a failure leaves it
  // to be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool is_folder = S_ISDIR(st.st_mode);
    if (!is_folder && !S_ISREG(st.st_mode)) continue;
    if (is_folder != wanted.is_folder || identity_of(st) != wanted.identity) continue;
    const auto path = (folder == "/" ? "" : folder) + "/" + name;
    // scan_roots() leaves out paths that are not valid UTF-8, so a root renamed to one counts as
    // not found.
    if (is_valid_utf8(path)) found = path;
    break;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

bool follow_moved_roots(std::vector<std::string>& roots, const Snapshot& previous, Snapshot& scanned, bool recursive,
                        const std::atomic<bool>& cancelled) {
  bool moved = false;
  for (auto& root : roots) {
    const auto before = previous.find(root);
    if (before == previous.end() || scanned.count(root)) continue;
    const auto target = find_by_identity(parent_of(root), before->second);
    // A target already scanned or already a root is left alone, so two roots never end up on one
    // path.
    if (!target || scanned.count(*target) || std::find(roots.begin(), roots.end(), *target) != roots.end()) continue;
    auto entries = scan_roots({*target}, recursive, cancelled);
    // A failed or cancelled scan leaves the root under its old name, with nothing added to
    // `scanned`.
    if (!entries) continue;
    scanned.merge(*entries);
    root = *target;
    moved = true;
  }
  return moved;
}

}  // namespace velmar::watcher
