/*
 * Takes an exclusive flock on a file in the configuration folder, retrying until a deadline, and
 * releases it when the returned object is destroyed. The file itself stays: unlinking it would let
 * a newcomer lock a different file.
 */
#include "cloud_session/storage_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace velmar::cloud_session {

Result<CredentialStorageLock, NativeError> CredentialStorageLock::acquire(const ConfigFolder& folder,
                                                                          const LockWait& wait) {
  const auto shown = folder.path / kCredentialLockName;
  UniqueFd fd(::openat(folder.dir.get(), std::string(kCredentialLockName).c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) {
    if (errno == ELOOP) return fail(NativeError::invalid("The cloud credential lock must be a regular file, not a symlink"));
    return fail(NativeError::io_errno("Open cloud credential lock", shown, errno));
  }
  // Checked on the open descriptor, so the file inspected is the one that gets locked.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect cloud credential lock", shown, errno));
  if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("The cloud credential lock must be a regular file"));
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0)
    return fail(NativeError::io_errno("Restrict cloud credential lock permissions", shown, errno));

  const auto deadline = wait.clock->now() + wait.limit;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return CredentialStorageLock(std::move(fd));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(NativeError::io_errno("Lock cloud credentials", shown, errno));
    const auto now = wait.clock->now();
    if (now >= deadline) return fail(NativeError::busy("Cloud credentials"));
    // With no descriptors this is only a sleep, cut off at the deadline. With the default 5 s and
    // 5 ms, a try failing at 4,998 ms sleeps until 5,000, then tries once more before answering
    // busy.
    wait.clock->poll(nullptr, 0, std::min(deadline, now + wait.retry));
  }
}

CredentialStorageLock::~CredentialStorageLock() {
  if (fd_) ::flock(fd_.get(), LOCK_UN);
}

}  // namespace velmar::cloud_session
