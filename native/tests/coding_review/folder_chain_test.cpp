// The chain of open folders that a copy writes through: each path lands in
// the folder it names, folders shared with the last path are not opened
// again, and a link or file planted where a folder should be is refused
// exactly as a single resolution refuses it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "coding_review/limits.hpp"
#include "coding_review/safe_path.hpp"
#include "support/temp_dir.hpp"
#include "support/unique_fd.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using coding_review::FolderChain;
using Code = NativeError::Code;

struct Base {
  TempDir dir;
  UniqueFd fd{::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
};

ino_t inode_of_fd(int fd) {
  struct stat st{};
  EXPECT_EQ(::fstat(fd, &st), 0);
  return st.st_ino;
}

ino_t inode_of(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Byte order puts "a.b" and "a-b" before "a/…" and "a0" after it; the
// chain must leave and re-enter folders accordingly.
TEST(FolderChain, EachPathInByteOrderLandsInItsOwnFolder) {
  Base base;
  FolderChain chain(base.fd.get(), base.dir.path());
  const char* paths[] = {"README.md", "a-b/x.c", "a.b/y.c", "a/b/c/deep.c", "a/b/c/deeper/z.c", "a/b/other.c",
                         "a/top.c",   "a0/w.c",  "z/q.c",   "z/q/r/s.c"};
  for (const char* rel : paths) {
    auto entry = chain.resolve(rel, true);
    ASSERT_TRUE(entry) << rel << ": " << entry.error().text();
    EXPECT_EQ(entry->shown, base.dir / rel);
    EXPECT_EQ(entry->name, fs::path(rel).filename().string());
    EXPECT_EQ(inode_of_fd(entry->parent), inode_of((base.dir / rel).parent_path())) << rel;
    std::ofstream(base.dir / rel) << rel;
  }
  for (const char* rel : paths) EXPECT_TRUE(fs::is_regular_file(base.dir / rel)) << rel;
}

TEST(FolderChain, RefusesWhatASingleResolutionRefuses) {
  struct Case {
    const char* name;
    const char* rel;
    bool create;
    Code code;
    const char* message;    // invalid_argument
    const char* operation;  // io_error
  };
  const Case cases[] = {
      {"a link to a folder outside", "linked/x.c", true, Code::InvalidArgument, coding_review::kLinkTraversal, ""},
      {"a file where a folder is", "plain.txt/x.c", true, Code::InvalidArgument, coding_review::kLinkTraversal, ""},
      {"a missing folder, not made", "missing/x.c", false, Code::IoError, "", "Inspect coding subdirectory"},
      {"a parent step", "../x.c", true, Code::InvalidArgument, "Coding paths must stay inside the selected project",
       ""},
      {"a dependency folder", "node_modules/x.js", true, Code::InvalidArgument, coding_review::kExcludedPath, ""},
  };
  for (const auto& c : cases) {
    Base base;
    TempDir outside;
    fs::create_directory_symlink(outside.path(), base.dir / "linked");
    std::ofstream(base.dir / "plain.txt") << "not a folder";
    FolderChain chain(base.fd.get(), base.dir.path());
    // A path resolved first, so that the refusal comes while folders are held.
    ASSERT_TRUE(chain.resolve("held/x.c", true));
    auto entry = chain.resolve(c.rel, c.create);
    ASSERT_FALSE(entry) << c.name;
    EXPECT_EQ(entry.error().code, c.code) << c.name << ": " << entry.error().text();
    if (c.code == Code::InvalidArgument) {
      EXPECT_EQ(entry.error().message, c.message) << c.name;
    } else {
      EXPECT_EQ(entry.error().operation, c.operation) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(outside.path())) << c.name << ": nothing made through the link";
    // The chain goes on from its base after a refusal.
    auto after = chain.resolve("held/y.c", true);
    ASSERT_TRUE(after) << c.name;
    EXPECT_EQ(inode_of_fd(after->parent), inode_of(base.dir / "held")) << c.name;
  }
}

}  // namespace
}  // namespace velmar::test
