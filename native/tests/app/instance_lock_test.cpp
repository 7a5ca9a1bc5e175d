/*
 * Checks that one process at a time can own the instance lock in a directory, and how a refusal
 * reads. Contention needs a real second process, so LockHolder forks a child that takes the lock
 * first and keeps it until told to end; the test then tries before and after that.
 */
#include "app/instance_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar::app {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// Another process holding the lock until it is told to end.
class LockHolder {
 public:
  // Returns only after the child has reported through the ready pipe that it holds the lock, so a
  // test can try for it at once without a race. The child must close its copy of the release
  // pipe's write end, or its read would never see end of file.
  explicit LockHolder(const fs::path& file) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls in the child.
      ::close(ready[0]);
      ::close(release[1]);
      // Opened after the fork, because flock belongs to the open file description: this one is the
      // child's alone, and its exit frees the lock.
      int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
      char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 0;
    if (::read(ready[0], &ok, 1) != 1 || ok != 1) throw std::runtime_error("child could not lock");
    ::close(ready[0]);
  }
  // Ends the child; its lock goes with it.
  void end() {
    // Lets the destructor run after a test has already called end().
    if (pid_ <= 0) return;
    ::close(release_);
    // Waiting for the exit means the lock is free by the time end() returns.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  ~LockHolder() { end(); }

 private:
  pid_t pid_ = 0;
  int release_ = -1;
};

TEST(InstanceLock, CreatesAPrivateLockFile) {
  TempDir dir;
  auto lock = acquire_instance_lock(dir.path());
  ASSERT_TRUE(lock.ok()) << lock.error();
  EXPECT_EQ((*lock)->path, dir / ".instance.lock");
  struct stat st{};
  ASSERT_EQ(::stat((dir / ".instance.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(InstanceLock, HeldByAnotherProcessFailsUntilThatProcessEnds) {
  TempDir dir;
  auto file = dir / ".instance.lock";
  // Existing content shows later that taking the lock doesn't truncate the file.
  std::ofstream(file) << "left by an earlier run";
  LockHolder holder(file);

  auto refused = acquire_instance_lock(dir.path());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "another Velmar process already owns " + file.string() +
                                 ": Resource temporarily unavailable (os error 11)");

  holder.end();
  auto taken = acquire_instance_lock(dir.path());
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(read_file(file), "left by an earlier run") << "the lock file's contents are never touched";
}

TEST(InstanceLock, RefusesALinkAtTheLockName) {
  TempDir dir;
  // The link dangles on purpose: following it while creating the lock file would make "elsewhere"
  // appear.
  fs::create_symlink(dir / "elsewhere", dir / ".instance.lock");
  auto lock = acquire_instance_lock(dir.path());
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
}  // namespace velmar::app
