#include "cloud_index/index_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace velmar::cloud {

namespace {

Result<UniqueFd, NativeError> open_lock_file(int dir, const std::filesystem::path& path) {
  // No link followed and no wait on a special file planted at the name.
  UniqueFd fd(::openat(dir, kIndexLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) {
    if (errno == ELOOP) return fail(NativeError::invalid("The cloud index lock must be a regular file, not a symlink"));
    return fail(NativeError::io_errno("Open cloud index lock", path, errno));
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect cloud index lock", path, errno));
  if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("The cloud index lock must be a regular file"));
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0)
    return fail(NativeError::io_errno("Restrict cloud index lock permissions", path, errno));
  return fd;
}

// 0 when taken, EWOULDBLOCK while another holds it, else the error.
int try_flock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

Result<UniqueFd, NativeError> lock_cloud_index(int dir, const std::filesystem::path& dir_path, const LockWait& wait) {
  const auto path = dir_path / kIndexLockName;
  VELMAR_TRY(UniqueFd fd, open_lock_file(dir, path));
  const auto deadline = wait.clock->now() + wait.bound;
  std::mutex mutex;
  std::condition_variable never;
  for (;;) {
    const int err = try_flock(fd.get());
    if (err == 0) return fd;
    if (err != EWOULDBLOCK) return fail(NativeError::io_errno("Lock cloud index", path, err));
    const auto now = wait.clock->now();
    if (now >= deadline) return fail(NativeError::busy("Cloud index"));
    // flock has no timed form: retry on the clock until the bound.
    std::unique_lock<std::mutex> hold(mutex);
    wait.clock->wait_until(hold, never, std::min(now + wait.retry, deadline), [] { return false; });
  }
}

}  // namespace velmar::cloud
