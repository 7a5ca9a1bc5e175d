#include "project_layout/transaction_files.hpp"

#include <fcntl.h>

#include "fs/atomic_write.hpp"
#include "fs/fs_step.hpp"
#include "support/unique_fd.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

Result<Ok, NativeError> write_new_file(const fs::path& path, std::string_view bytes, std::string_view operation) {
  const std::string op(operation);
  UniqueFd file;
  if (int err = fs_step(op, [&] {
        return sys_errno([&] {
          int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
          file.reset(fd);
          return fd;
        });
      })) {
    if (err == EEXIST) return fail(NativeError::already_exists(display_path(path)));
    return fail(NativeError::io_errno(op, path, err));
  }
  if (int err = fs_step(op, [&] { return write_all(file.get(), bytes); }))
    return fail(NativeError::io_errno(op, path, err));
  if (int err = fs_step("Sync layout marker", [&] { return sys_errno([&] { return ::fsync(file.get()); }); }))
    return fail(NativeError::io_errno("Sync layout marker", path, err));
  return Ok{};
}

}  // namespace velmar::project_layout
