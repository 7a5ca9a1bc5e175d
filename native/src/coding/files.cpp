#include "coding/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/revision.hpp"
#include "fs/write_kit.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;

Result<std::string, NativeError> bytes_of(UniqueFd file, const fs::path& shown) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Read coding file", shown, errno));
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > kMaxFileBytes) return fail(NativeError::limit_reached("Coding files must be at most 4 MiB"));
  }
  return data;
}

Result<std::string, NativeError> bytes_at(int dir, const std::string& name, const fs::path& shown) {
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(dir, name, shown));
  return bytes_of(std::move(file), shown);
}

Result<std::string, NativeError> bytes(const fs::path& path) {
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow(path));
  return bytes_of(std::move(file), path);
}

Result<Ok, NativeError> write_new_at(int dir, const fs::path& shown_dir, const std::string& name,
                                     std::string_view data, mode_t mode) {
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(dir, shown_dir, "coding"));
  VELMAR_TRY_VOID(write_temporary(temp, data, "Stage coding edit"));
  VELMAR_TRY(int fd, temp.file());
  if (::fchmod(fd, mode) != 0) return fail(NativeError::io_errno("Copy coding permissions", shown_dir / name, errno));
  return publish_temporary(temp, EntryAt{dir, name, shown_dir / name}, Publish::NoReplace);
}

}  // namespace velmar::coding
