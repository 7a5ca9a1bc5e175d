/*
 * Reads a project tree into a map from relative path to file bytes and mode. inventory() opens the
 * root and hands visit() a Walk, the one record that all levels of the recursion share, so the
 * file count, byte total and excluded count cover the whole tree and not one folder. visit() lists
 * a folder through names_of(), then reads, enters, counts or refuses each entry. The first error
 * ends the walk, and no partial inventory is returned.
 */
#include "coding/inventory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "coding/coding_state.hpp"
#include "coding/files.hpp"
#include "coding/paths.hpp"
#include "fs/revision.hpp"
#include "support/unique_fd.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;

namespace {

struct Walk {
  bool refuse_symlinks;
  Inventory out;
  std::uint64_t total = 0;
};

NativeError walk_failure(const fs::path& shown, int err) {
  return NativeError::invalid("Inspect coding project: " + shown.string() + ": " + std::strerror(err));
}

NativeError too_large() {
  return NativeError::limit_reached(
      "Coding source copies are limited to 2,000 files and 64 MiB; select a smaller project");
}

// The names of an open folder, without "." and "..".
Result<std::vector<std::string>, NativeError> names_of(int dir, const fs::path& shown) {
  // Opening "." gives the stream its own descriptor and read position, so closedir() below leaves
  // the caller's `dir` open for the fstatat and openat calls that follow.
  UniqueFd copy(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!copy) return fail(walk_failure(shown, errno));
  DIR* stream = ::fdopendir(copy.get());
  // fdopendir owns the descriptor only on success. On failure `copy` still closes it, and after
  // success it must be released or it would be closed twice.
  if (!stream) return fail(walk_failure(shown, errno));
  (void)copy.release();
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before every call.
    errno = 0;
  }
  const int err = errno;
  ::closedir(stream);
  if (err != 0) return fail(walk_failure(shown, err));
  return names;
}

Result<Ok, NativeError> visit(Walk& walk, int dir, const fs::path& shown, const std::string& prefix,
                              std::size_t depth) {
  VELMAR_TRY(auto names, names_of(dir, shown));
  for (const auto& name : names) {
    const std::string rel = prefix.empty() ? name : prefix + "/" + name;
    const fs::path entry_shown = shown / name;
    if (excluded_name(name)) {
      ++walk.out.excluded_count;
      continue;
    }
    // Entries of the root are at depth 1, so a path of 32 names passes and one of 33 fails.
    // Excluded names were skipped above and cannot trip the limit.
    if (depth > kMaxDepth)
      return fail(NativeError::limit_reached("Coding source trees are limited to 32 directory levels"));
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(walk_failure(entry_shown, errno));
    if (S_ISREG(st.st_mode)) {
      VELMAR_TRY_VOID(relative(rel));
      VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(dir, name, entry_shown.string(), st));
      VELMAR_TRY(std::string data, bytes_of(std::move(file), entry_shown));
      // Tested before the file is added: 2,000 files or exactly 67108864 bytes pass, and the next
      // file or byte fails the whole walk.
      if (walk.out.files.size() >= kMaxFiles || walk.total + data.size() > kMaxTotalBytes) return fail(too_large());
      walk.total += data.size();
      walk.out.files.emplace(rel, InventoryFile{std::move(data), st.st_mode});
    } else if (S_ISLNK(st.st_mode)) {
      if (walk.refuse_symlinks)
        return fail(NativeError::invalid(
            "The isolated workspace contains a symlink; remove it before reviewing or applying files"));
      ++walk.out.excluded_count;
    } else if (S_ISDIR(st.st_mode)) {
      UniqueFd child = open_directory_at(dir, name.c_str());
      if (!child) return fail(walk_failure(entry_shown, errno));
      VELMAR_TRY_VOID(visit(walk, child.get(), entry_shown, rel, depth + 1));
    } else {
      ++walk.out.excluded_count;
    }
  }
  return Ok{};
}

}  // namespace

Result<Inventory, NativeError> inventory(const fs::path& root, bool refuse_symlinks) {
  VELMAR_TRY_VOID(directory_identity(root));
  UniqueFd dir = open_directory_at(AT_FDCWD, root.c_str());
  if (!dir) return fail(walk_failure(root, errno));
  Walk walk{refuse_symlinks, {}, 0};
  VELMAR_TRY_VOID(visit(walk, dir.get(), root, "", 1));
  // A member is not moved implicitly on return, so without std::move the collected file contents
  // would be copied.
  return std::move(walk.out);
}

}  // namespace velmar::coding
