#include "app/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "support/native_error.hpp"
#include "support/os_error.hpp"

namespace velmar::app {

namespace {
Result<std::shared_ptr<InstanceLock>, std::string> try_lock(const std::filesystem::path& config_dir,
                                                           bool& held_by_other) {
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
    held_by_other = err == EWOULDBLOCK;
    if (err == EWOULDBLOCK)
      return fail("another Velmar process already owns " + display_path(path) + ": " + os_error_text(err));
    return fail(os_error_text(err));
  }
  return std::make_shared<InstanceLock>(InstanceLock{std::move(fd), std::move(path)});
}
}  // namespace

Result<std::shared_ptr<InstanceLock>, std::string> acquire_instance_lock(const std::filesystem::path& config_dir) {
  bool held_by_other = false;
  return try_lock(config_dir, held_by_other);
}

Result<std::shared_ptr<InstanceLock>, std::string> wait_for_instance_lock(const std::filesystem::path& config_dir,
                                                                         std::chrono::milliseconds window) {
  const auto deadline = std::chrono::steady_clock::now() + window;
  for (;;) {
    bool held_by_other = false;
    auto lock = try_lock(config_dir, held_by_other);
    if (lock || !held_by_other || std::chrono::steady_clock::now() >= deadline) return lock;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace velmar::app
