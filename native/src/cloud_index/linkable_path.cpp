#include "cloud_index/linkable_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "fs/granted_path.hpp"
#include "fs/path_extension.hpp"
#include "fs/path_syntax.hpp"
#include "fs/real_path.hpp"
#include "support/utf8.hpp"

namespace velmar::cloud {

namespace fs = std::filesystem;

namespace {

bool has_dot_piece(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(start, end - start);
    if (piece == "." || piece == "..") return true;
    start = end + 1;
  }
  return false;
}

Result<fs::path, NativeError> resolve_missing(const fs::path& given) {
  struct stat st{};
  // An error here is not the answer: the parent's resolution below is.
  if (::lstat(given.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return fail(NativeError::invalid("Path is a symlink whose target does not exist, so it cannot be resolved"));
  // Repeated and trailing separators say nothing about the parent.
  const fs::path normal(normalized_path(given.native()));
  const fs::path parent = normal.parent_path();
  if (parent.empty() || parent == normal) return fail(NativeError::invalid("Path has no parent directory"));
  auto real_parent = real_path(parent);
  if (!real_parent) return fail(NativeError::io_errno("Resolve parent directory", parent, real_parent.error()));
  const fs::path name = normal.filename();
  if (name.empty()) return fail(NativeError::invalid("Path has no file name"));
  return *real_parent / name;
}

NativeError changed_since_check() { return NativeError::invalid("Path changed after it was checked"); }

}  // namespace

Json to_json(const LinkableCheck& check) {
  Json out = Json::object();
  out["linkable"] = check.linkable;
  out["resolved"] = lossy_utf8(check.resolved.native());
  return out;
}

Result<LinkableCheck, NativeError> linkable_path_check(const fs::path& root, const std::string& path) {
  if (path.empty() || path.front() != '/') return fail(NativeError::invalid("Path must be absolute"));
  if (!is_valid_utf8(path)) return fail(NativeError::invalid("Path must be valid UTF-8"));
  if (path.find('\0') != std::string::npos) return fail(NativeError::invalid("Path cannot contain NUL"));
  if (has_dot_piece(path))
    return fail(NativeError::invalid("Path cannot contain parent or current-directory components"));

  const fs::path given(path);
  LinkableCheck check;
  if (auto real = real_path(given)) {
    check.resolved = std::move(*real);
  } else if (real.error() != ENOENT) {
    return fail(NativeError::io_errno("Resolve path", given, real.error()));
  } else {
    VELMAR_TRY(check.resolved, resolve_missing(given));
  }
  check.linkable = !path_starts_with(check.resolved.native(), root.native()) && !is_locked_path(check.resolved) &&
                   !is_locked_path(given);
  // The resolved path is canonical, so no link is left to follow.
  if (struct stat st{}; ::lstat(check.resolved.c_str(), &st) == 0) check.identity = EntryIdentity::of(st);
  return check;
}

Result<UniqueFd, NativeError> open_linkable(const LinkableCheck& check, int flags) {
  if (!check.linkable) return fail(NativeError::invalid("Path cannot be linked"));
  // The folder by its canonical path with no link allowed anywhere on it,
  // so a folder swapped for a link since the check is refused, not followed.
  VELMAR_TRY(GrantedPath entry, open_granted(check.resolved.parent_path(), check.resolved));
  // Nothing was there at the check: only a file this call makes is the
  // checked one, never an entry planted (or hard-linked) there since.
  if (!check.identity) flags |= O_CREAT | O_EXCL;
  auto fd = open_entry_at(entry.at(), flags, 0600);
  if (!fd) {
    if (fd.error() == ELOOP || fd.error() == EEXIST) return fail(changed_since_check());
    return fail(NativeError::io_errno("Open file", check.resolved, fd.error()));
  }
  struct stat st{};
  if (::fstat(fd->get(), &st) != 0) return fail(NativeError::io_errno("Inspect open file", check.resolved, errno));
  if (check.identity && EntryIdentity::of(st) != *check.identity) return fail(changed_since_check());
  return std::move(*fd);
}

}  // namespace velmar::cloud
