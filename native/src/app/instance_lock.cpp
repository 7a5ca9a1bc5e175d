#include "app/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "fs/native_error.hpp"
#include "support/os_error.hpp"

namespace velmar::app {

Result<std::shared_ptr<InstanceLock>, std::string> acquire_instance_lock(const std::filesystem::path& config_dir) {
  auto path = config_dir / ".instance.lock";
  // O_NOFOLLOW: a link planted at the name must not make us create or lock
  // some other file.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(os_error_text(errno));
  // flock belongs to the open file description, so the lock is ours alone
  // and dies with the process, never with a stray close elsewhere.
  int rc;
  do rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    fd.reset();
    if (err == EWOULDBLOCK)
      return fail("another Velmar process already owns " + display_path(path) + ": " + os_error_text(err));
    return fail(os_error_text(err));
  }
  return std::make_shared<InstanceLock>(InstanceLock{std::move(fd), std::move(path)});
}

}  // namespace velmar::app
