/*
 * Publishes new text into real temporary folders and checks both the file that appears and the
 * state left behind when publishing is refused or fails. The tests that care about leftovers
 * compare entries() with the names they expect, so a forgotten temporary file shows up as an extra
 * name. Errors are checked by code, operation and errno, which tell a taken name from a failed
 * system call.
 */
#include "fs/atomic_write.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;


// Sorted because directory_iterator promises no order, while the tests compare with a fixed list.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TempFileGuard, PathNamesTheTemporaryFileItself) {
  TempDir dir;
  auto temp = TempFileGuard::create(dir.path(), "test");
  ASSERT_TRUE(temp.ok());
  EXPECT_FALSE(temp->name().empty());
  EXPECT_EQ(temp->path(), dir / temp->name());
  EXPECT_TRUE(fs::is_regular_file(temp->path()));
}

TEST(PublishNewText, CreatesThePrivateFileAndLeavesNothingElse) {
  TempDir dir;
  auto target = dir / "note.md";
  ASSERT_TRUE(publish_new_text(target, "hello\n").ok());
  EXPECT_EQ(read_file(target), "hello\n");
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so a stray one fails too.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"note.md"});
}

TEST(PublishNewText, NeverReplacesAnExistingEntry) {
  TempDir dir;
  auto file = dir / "taken.md";
  std::ofstream(file) << "old";
  auto dangling = dir / "dangling.md";
  // Nothing exists at the link's target, so a check that follows links would take this name for
  // free.
  fs::create_symlink(dir / "nowhere.md", dangling);

  for (const auto& target : {file, dangling}) {
    auto r = publish_new_text(target, "new");
    ASSERT_FALSE(r.ok()) << target;
    EXPECT_EQ(r.error().code, NativeError::Code::AlreadyExists);
    EXPECT_EQ(r.error().path, target.string());
  }
  EXPECT_EQ(read_file(file), "old");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"dangling.md", "taken.md"}));
}

TEST(PublishNewText, MissingFolderIsAnIoError) {
  TempDir dir;
  auto r = publish_new_text(dir / "absent" / "note.md", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, NativeError::Code::IoError);
  EXPECT_EQ(r.error().operation, "Open directory");
  EXPECT_EQ(r.error().io_path, (dir / "absent").string());
  EXPECT_EQ(r.error().sys_errno, ENOENT);
}

// A file-size limit makes the write itself fail half-way: the temporary file
// must go and the target must never appear.
TEST(PublishNewText, FailedWriteLeavesNoTrace) {
  TempDir dir;
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, the write
  // reports EFBIG instead.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops, so the old value can be set again without privileges. The text has
  // 20 bytes.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = publish_new_text(dir / "big.md", "more than four bytes");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);

  // Limit and handler are process-wide, so both are restored before an ASSERT can leave the test.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operation, "Write temporary file");
  EXPECT_EQ(r.error().sys_errno, EFBIG);
  EXPECT_TRUE(entries(dir.path()).empty());
}

}  // namespace
}  // namespace velmar
