/*
 * Stages the data in a temporary file beside its target and publishes it under the final name only
 * once content and mode are complete.
 */
#include "coding/new_file.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "fs/write_kit.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;

Result<Ok, NativeError> write_new_at(int dir, const fs::path& shown_dir, const std::string& name,
                                     std::string_view data, mode_t mode) {
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(dir, shown_dir, "coding"));
  VELMAR_TRY_VOID(write_temporary(temp, data, "Stage coding edit"));
  VELMAR_TRY(int fd, temp.file());
  // fchmod ignores the umask, so the file gets exactly `mode`.
  if (::fchmod(fd, mode) != 0) return fail(NativeError::io_errno("Copy coding permissions", shown_dir / name, errno));
  return publish_temporary(temp, EntryAt{dir, name, shown_dir / name}, Publish::NoReplace);
}

}  // namespace velmar::coding
