/*
 * Takes an exclusive lock on one file in a private directory. lock_scope_file checks and opens the
 * directory, opens the file relative to that descriptor, waits its turn in the process's queue,
 * polls flock, and last compares the names with what it opened. Queue and polling share one
 * deadline. The result owns both the turn and the descriptor.
 */
#include "trust/lock_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "trust/ed25519.hpp"
#include "trust/lock_queue.hpp"

namespace velmar::trust {
namespace {

bool private_directory(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// An inode number is unique only within its device, so both must match.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Declared in this order so the flock goes before the turn: the next in
// line then finds the file free.
struct HeldLock {
  std::shared_ptr<const void> turn;
  UniqueFd fd;
};

// 0 when taken, EWOULDBLOCK while another holds it, else the error.
int try_flock(int fd) {
  // A signal can interrupt the call, which says nothing about the lock, so it is tried again.
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

std::string lock_file_name(std::string_view prefix, std::string_view account) {
  const Digest digest = sha256(std::span(reinterpret_cast<const std::uint8_t*>(account.data()), account.size()));
  // 32 bytes make 43 characters, plus the terminating zero that ends the name below.
  char encoded[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(encoded, sizeof encoded, digest.data(), digest.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return std::string(prefix) + encoded + ".lock";
}

Result<ScopeLock, LockFailure> lock_scope_file(const std::filesystem::path& dir, const std::string& name,
                                               const LockWait& wait) {
  struct stat dir_before{};
  if (::lstat(dir.c_str(), &dir_before) != 0 || !private_directory(dir_before)) return fail(LockFailure::Closed);
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat dir_open{};
  // A directory swapped in between lstat and open shows here as another device or inode.
  if (!dir_fd || ::fstat(dir_fd.get(), &dir_open) != 0 || !same_file(dir_open, dir_before))
    return fail(LockFailure::Closed);
  // O_NOFOLLOW refuses a symlink as the last part, and O_NONBLOCK keeps the open from hanging on a
  // special file before its type is checked.
  UniqueFd fd(::openat(dir_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat file{};
  if (!fd || ::fstat(fd.get(), &file) != 0) return fail(LockFailure::Closed);
  if (!S_ISREG(file.st_mode) || (file.st_mode & 0777) != 0600 || file.st_nlink != 1 || file.st_uid != dir_before.st_uid)
    return fail(LockFailure::Closed);

  const auto deadline = wait.clock->now() + wait.bound;
  auto turn = wait_lock_turn({file.st_dev, file.st_ino}, *wait.clock, deadline);
  if (!turn) return fail(LockFailure::Busy);
  std::mutex mutex;
  std::condition_variable never;
  for (;;) {
    const int err = try_flock(fd.get());
    if (err == 0) break;
    if (err != EWOULDBLOCK) return fail(LockFailure::Closed);
    const auto now = wait.clock->now();
    if (now >= deadline) return fail(LockFailure::Busy);
    // flock has no timed form: retry on the clock until the bound.
    std::unique_lock<std::mutex> hold(mutex);
    // A plain sleep, as nothing notifies the condition. With the default wait, a miss at 248 ms
    // sleeps to 250, not 253, tries once more and then answers Busy.
    wait.clock->wait_until(hold, never, std::min(now + wait.retry, deadline), [] { return false; });
  }

  // The names must still lead to what was opened and locked.
  struct stat dir_after{}, file_after{};
  if (::lstat(dir.c_str(), &dir_after) != 0 || !same_file(dir_after, dir_before) || !S_ISDIR(dir_after.st_mode))
    return fail(LockFailure::Closed);
  if (::fstatat(dir_fd.get(), name.c_str(), &file_after, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(file_after.st_mode) ||
      !same_file(file_after, file))
    return fail(LockFailure::Closed);
  auto held = std::make_shared<HeldLock>(HeldLock{std::move(turn), std::move(fd)});
  // Points at the descriptor but shares ownership of the whole HeldLock, so the turn lasts as long
  // as the lock.
  return ScopeLock(held, &held->fd);
}

}  // namespace velmar::trust
