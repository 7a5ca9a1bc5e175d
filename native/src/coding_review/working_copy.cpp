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
#include "support/unique_fd.hpp"

namespace velmar::coding_review {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

NativeError walk_failure(int err) {
  return NativeError::invalid(std::string("Inspect coding project: ") + std::strerror(err));
}

struct Walk {
  const std::filesystem::path& shown;
  FileMap files;
  std::size_t total = 0;

  // The names of one folder, read in full before any is visited so that at
  // most one listing is open per level.
  static Result<std::vector<std::string>, NativeError> names(UniqueFd dir) {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(dir.get()), ::closedir);
    if (!listing) return fail(walk_failure(errno));
    dir.release();
    std::vector<std::string> out;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(listing.get());
      if (!e) {
        if (errno != 0) return fail(walk_failure(errno));
        return out;
      }
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") out.emplace_back(name);
    }
  }

  Result<Ok, NativeError> folder(UniqueFd dir, const std::string& prefix, unsigned depth) {
    const int fd = dir.get();
    UniqueFd listed(::dup(fd));
    if (!listed) return fail(walk_failure(errno));
    VELMAR_TRY(auto entries, names(std::move(listed)));
    for (const std::string& name : entries) {
      if (excluded_name(name)) continue;
      if (depth > kMaxDepth) return fail(NativeError::limit_reached(kDepthLimit));
      const std::string rel = prefix.empty() ? name : prefix + "/" + name;
      struct stat st{};
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(walk_failure(errno));
      if (S_ISLNK(st.st_mode)) return fail(NativeError::invalid(kSymlinkInCopy));
      if (S_ISDIR(st.st_mode)) {
        UniqueFd child(::openat(fd, name.c_str(), kDirFlags));
        if (!child) return fail(errno == ELOOP || errno == ENOTDIR ? NativeError::invalid(kSymlinkInCopy) : walk_failure(errno));
        VELMAR_TRY_VOID(folder(std::move(child), rel, depth + 1));
      } else if (S_ISREG(st.st_mode)) {
        VELMAR_TRY_VOID(relative(rel));
        VELMAR_TRY(std::string bytes, bytes_at(fd, name, shown / rel));
        if (files.size() >= kMaxFiles || bytes.size() > kMaxTotalBytes - total)
          return fail(NativeError::limit_reached(kCopyLimit));
        total += bytes.size();
        files.emplace(rel, std::move(bytes));
      }
      // Sockets, pipes and devices are not part of a copy.
    }
    return Ok{};
  }
};

}  // namespace

Result<FileMap, NativeError> read_working_copy(int root, const std::filesystem::path& shown) {
  UniqueFd dir(::openat(root, ".", kDirFlags));
  if (!dir) return fail(NativeError::io_errno("Inspect coding project", shown, errno));
  Walk walk{shown, {}, 0};
  VELMAR_TRY_VOID(walk.folder(std::move(dir), "", 1));
  return std::move(walk.files);
}

}  // namespace velmar::coding_review
