#include "coding_review/safe_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "coding_review/limits.hpp"
#include "coding_review/path_rules.hpp"
#include "fs/fs_step.hpp"

namespace velmar::coding_review {
namespace {
// Readable, so that a writer can flush the folder after publishing in it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}  // namespace

UniqueFd open_directory_at(int dir, const char* name) { return UniqueFd(::openat(dir, name, kFolderFlags)); }

namespace {

// One folder below the open folder `dir`: opened without following a link,
// made first (one level, default mode) when missing and `create` is set.
Result<UniqueFd, NativeError> enter_folder(int dir, const std::string& name, const std::filesystem::path& at,
                                           bool create, bool& created) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int err = errno;
    if (err != ENOENT || !create) return fail(NativeError::io_errno("Inspect coding subdirectory", at, err));
    const int err_made =
        fs_step("Create coding subdirectory", [&] { return sys_errno([&] { return ::mkdirat(dir, name.c_str(), 0777); }); });
    // Someone else may have made it meanwhile; the open below tests it.
    if (err_made != 0 && err_made != EEXIST) return fail(NativeError::io_errno("Create coding subdirectory", at, err_made));
    created = err_made == 0;
  } else if (!S_ISDIR(st.st_mode)) {
    return fail(NativeError::invalid(kLinkTraversal));
  }
  UniqueFd next = open_directory_at(dir, name.c_str());
  if (!next) {
    // Swapped for a link or a file since it was looked at.
    if (errno == ENOTDIR || errno == ELOOP) return fail(NativeError::invalid(kLinkTraversal));
    return fail(NativeError::io_errno("Inspect coding subdirectory", at, errno));
  }
  return next;
}

}  // namespace

Result<ResolvedPath, NativeError> safe_path(int base, const std::filesystem::path& shown, std::string_view rel,
                                            bool create, std::vector<std::string>* made) {
  // Paths may come from a reference file on disk or from the page: they obey
  // the same rules as the files of a copy.
  VELMAR_TRY_VOID(relative(rel));
  if (excluded(rel)) return fail(NativeError::invalid(kExcludedPath));
  const std::vector<std::string> parts = path_components(rel);
  UniqueFd current = open_directory_at(base, ".");
  if (!current) return fail(NativeError::io_errno("Inspect coding subdirectory", shown, errno));
  std::filesystem::path at = shown;
  std::string folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    folder += (i == 0 ? "" : "/") + parts[i];
    bool created = false;
    VELMAR_TRY(current, enter_folder(current.get(), parts[i], at, create, created));
    if (created && made) made->push_back(folder);
  }
  return ResolvedPath{std::move(current), parts.back(), at / parts.back()};
}

Result<FolderChain::Entry, NativeError> FolderChain::resolve(std::string_view rel, bool create) {
  VELMAR_TRY_VOID(relative(rel));
  if (excluded(rel)) return fail(NativeError::invalid(kExcludedPath));
  std::vector<std::string> parts = path_components(rel);
  std::size_t kept = 0;
  while (kept < names_.size() && kept + 1 < parts.size() && names_[kept] == parts[kept]) ++kept;
  names_.resize(kept);
  folders_.resize(kept);
  std::filesystem::path at = shown_;
  for (std::size_t i = 0; i < kept; ++i) at /= parts[i];
  for (std::size_t i = kept; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    bool created = false;
    VELMAR_TRY(UniqueFd next, enter_folder(folders_.empty() ? base_ : folders_.back().get(), parts[i], at, create,
                                           created));
    folders_.push_back(std::move(next));
    names_.push_back(std::move(parts[i]));
  }
  return Entry{folders_.empty() ? base_ : folders_.back().get(), parts.back(), at / parts.back()};
}

}  // namespace velmar::coding_review
