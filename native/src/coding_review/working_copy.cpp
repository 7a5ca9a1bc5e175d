/*
 * Walks a folder tree depth first through open descriptors and gathers its regular files in a map.
 * `inventory` opens the root and starts the walk, `Walk::folder` calls itself for each subfolder,
 * and the first failure ends everything without a partial result. The running byte total and the
 * file map are shared by all levels, so the limits hold for the whole tree.
 */
#include "coding_review/working_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "coding_review/file_bytes.hpp"
#include "coding_review/limits.hpp"
#include "coding_review/path_rules.hpp"
#include "coding_review/safe_path.hpp"
#include "support/unique_fd.hpp"

namespace velmar::coding_review {
namespace {

NativeError walk_failure(const std::filesystem::path& at, int err) {
  return NativeError::invalid("Inspect coding project: " + at.string() + ": " + std::strerror(err));
}

struct Walk {
  const std::filesystem::path& shown;
  bool refuse_symlinks;
  Inventory out;
  std::size_t total = 0;

  // The names of one folder, read in full before any is visited so that at
  // most one listing is open per level.
  static Result<std::vector<std::string>, NativeError> names(int dir, const std::filesystem::path& at) {
    // Reopening `.` gives the listing its own descriptor, because closedir closes the one it was
    // given while the caller still needs `dir`. Until fdopendir succeeds `own` closes it; after
    // that the listing does, hence the release.
    UniqueFd own(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own) return fail(walk_failure(at, errno));
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(own.get()), ::closedir);
    if (!listing) return fail(walk_failure(at, errno));
    (void)own.release();
    std::vector<std::string> out;
    for (;;) {
      // readdir returns null both at the end and on an error; only errno, cleared beforehand,
      // tells the two apart.
      errno = 0;
      const dirent* e = ::readdir(listing.get());
      if (!e) {
        if (errno != 0) return fail(walk_failure(at, errno));
        return out;
      }
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") out.emplace_back(name);
    }
  }

  // `depth` is the number of components in the paths of this folder's entries: 1 at the root, 3
  // for `c` in `a/b/c`.
  Result<Ok, NativeError> folder(int fd, const std::string& prefix, unsigned depth) {
    VELMAR_TRY(auto entries, names(fd, prefix.empty() ? shown : shown / prefix));
    for (const std::string& name : entries) {
      // Comes before the depth and type checks, so an excluded name is skipped even where it is a
      // link or lies too deep.
      if (excluded_name(name)) {
        ++out.excluded_count;
        continue;
      }
      if (depth > kMaxDepth) return fail(NativeError::limit_reached(kDepthLimit));
      const std::string rel = prefix.empty() ? name : prefix + "/" + name;
      struct stat st{};
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Saved first, since building the path for the message may change errno.
        const int err = errno;
        return fail(walk_failure(shown / rel, err));
      }
      if (S_ISLNK(st.st_mode)) {
        if (refuse_symlinks) return fail(NativeError::invalid(kSymlinkInCopy));
        ++out.excluded_count;
      } else if (S_ISDIR(st.st_mode)) {
        UniqueFd child = open_directory_at(fd, name.c_str());
        if (!child) {
          // Swapped for a link since it was looked at.
          const int err = errno;
          const bool swapped = err == ELOOP || err == ENOTDIR;
          return fail(swapped && refuse_symlinks ? NativeError::invalid(kSymlinkInCopy) : walk_failure(shown / rel, err));
        }
        VELMAR_TRY_VOID(folder(child.get(), rel, depth + 1));
      } else if (S_ISREG(st.st_mode)) {
        // An unacceptable path fails the walk rather than being skipped. Folder names are covered
        // too, as part of the paths of the files below them.
        VELMAR_TRY_VOID(relative(rel));
        VELMAR_TRY(FileBytes file, file_at(fd, name, shown / rel));
        // `total` never exceeds kMaxTotalBytes, so the subtraction cannot wrap. With a limit of
        // 100 and a total of 90, a 10-byte file fits and an 11-byte one is refused.
        if (out.files.size() >= kMaxFiles || file.bytes.size() > kMaxTotalBytes - total)
          return fail(NativeError::limit_reached(kCopyLimit));
        total += file.bytes.size();
        out.files.emplace(rel, InventoryFile{std::move(file.bytes), file.mode});
      } else {
        // Sockets, pipes and devices are not part of a copy.
        ++out.excluded_count;
      }
    }
    return Ok{};
  }
};

}  // namespace

Result<Inventory, NativeError> inventory(int root, const std::filesystem::path& shown, bool refuse_symlinks) {
  // A separate descriptor for the walk; `root` stays open and belongs to the caller.
  UniqueFd dir = open_directory_at(root, ".");
  if (!dir) return fail(NativeError::io_errno("Inspect coding project", shown, errno));
  Walk walk{shown, refuse_symlinks, {}, 0};
  VELMAR_TRY_VOID(walk.folder(dir.get(), "", 1));
  return std::move(walk.out);
}

Result<FileMap, NativeError> read_working_copy(int root, const std::filesystem::path& shown) {
  VELMAR_TRY(Inventory copy, inventory(root, shown, true));
  FileMap files;
  // The source is already in key order, so every insertion belongs at the end and the hint spares
  // the search. Bytes are moved and modes dropped.
  for (auto& [rel, file] : copy.files) files.emplace_hint(files.end(), rel, std::move(file.bytes));
  return files;
}

}  // namespace velmar::coding_review
