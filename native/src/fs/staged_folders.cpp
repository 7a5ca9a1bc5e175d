/*
 * Walks a relative path component by component, making and opening whatever the map lacks, then
 * flushes the held folders through their kept descriptors.
 */
#include "fs/staged_folders.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/fs_step.hpp"
#include "fs/granted_path.hpp"
#include "fs/write_kit.hpp"

namespace velmar {

namespace fs = std::filesystem;

StagedFolders::StagedFolders(UniqueFd root, fs::path shown) {
  folders_.emplace(fs::path(), Folder{std::move(root), std::move(shown)});
}

Result<int, NativeError> StagedFolders::folder(const fs::path& relative, std::string_view step, const fs::path& shown) {
  fs::path at;
  // The constructor's root entry starts the walk, so an empty `relative` returns the root's
  // descriptor.
  int fd = folders_.at(at).fd.get();
  for (const auto& part : relative) {
    fs::path next = at / part;
    auto known = folders_.find(next);
    if (known == folders_.end()) {
      if (int err = fs_step(step, [&] {
            int r = sys_errno([&] { return ::mkdirat(fd, part.c_str(), 0777); });
            // A folder already on disk but not in the map counts as made; O_DIRECTORY below still
            // refuses a plain file of that name.
            return r == EEXIST ? 0 : r;
          }))
        return fail(NativeError::io_errno(std::string(step), shown, err));
      auto opened = open_entry_at(EntryAt{fd, part.native(), shown}, O_RDONLY | O_DIRECTORY);
      if (!opened) return fail(NativeError::io_errno(std::string(step), shown, opened.error()));
      known = folders_.emplace(next, Folder{std::move(*opened), folders_.at(at).shown / part}).first;
    }
    at = next;
    fd = known->second.fd.get();
  }
  return fd;
}

Result<Ok, NativeError> StagedFolders::sync_all() {
  // With "", "a" and "a/b" held, the order is "a/b", "a", ""; the first failure ends the flush.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
    VELMAR_TRY_VOID(sync_directory_fd(it->second.fd.get(), it->second.shown));
  return Ok{};
}

}  // namespace velmar
