/*
 * Looks a folder up by the exact text of its root and path; on a miss, open_granted runs without
 * the lock and a duplicate descriptor is stored, so two threads may each fill a slot for one
 * folder.
 */
#include "fs/granted_folders.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmar {

namespace fs = std::filesystem;

// The shared pointer keeps the descriptor open for the caller even if another thread overwrites
// its slot meanwhile.
std::shared_ptr<const UniqueFd> GrantedFolders::find(const std::string& root, const std::string& folder) {
  std::lock_guard lock(mutex_);
  for (const Kept& kept : kept_)
    if (kept.dir && kept.folder == folder && kept.root == root) return kept.dir;
  return nullptr;
}

Result<GrantedPath, NativeError> GrantedFolders::open(const fs::path& root, const fs::path& target) {
  const fs::path folder = target.parent_path();
  if (auto dir = find(root.native(), folder.native())) {
    const int fd = ::fcntl(dir->get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return fail(NativeError::io_errno("Open directory", folder, errno));
    return GrantedPath{UniqueFd(fd), target.filename().native(), target};
  }
  VELMAR_TRY(GrantedPath opened, open_granted(root, target));
  const int fd = ::fcntl(opened.dir.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return opened;  // this entry is served all the same; the folder is not kept
  std::lock_guard lock(mutex_);
  kept_[next_] = Kept{root.native(), folder.native(), std::make_shared<const UniqueFd>(fd)};
  // Slot 7 wraps to 0, so the folder stored longest ago is replaced, however recently it was used.
  next_ = (next_ + 1) % kept_.size();
  return opened;
}

}  // namespace velmar
