// Archives that unpack to more than a release ever holds are refused before
// the excess is written, and a staging tree of any depth can be removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/update/archive_unpack.hpp"
#include "app/update/tree_removal.hpp"
#include "support/unique_fd.hpp"
#include "update/update_fixtures.hpp"

namespace velmar::update {
namespace {

namespace fs = std::filesystem;

struct LimitCase {
  const char* label;
  std::vector<std::string> entries;
  UnpackLimits limits;
  const char* error;
  std::vector<const char*> written;      // unpacked before the refusal
  std::vector<const char*> not_written;  // the entry over the bound, or its folders
};

class UnpackLimitsRefuse : public ::testing::TestWithParam<LimitCase> {};

TEST_P(UnpackLimitsRefuse, BeforeWritingTheEntryOverTheBound) {
  const auto& c = GetParam();
  test::TempDir dir;
  UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto done = unpack_archive(test::make_archive(c.entries), fd.get(), c.limits);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find(c.error), std::string::npos) << done.error();
  for (const char* name : c.written) EXPECT_TRUE(fs::exists(dir / name)) << name;
  for (const char* name : c.not_written) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

const std::string k600(600, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackLimitsRefuse,
    ::testing::Values(
        LimitCase{"TotalSize", {"file:a:" + k600, "file:b:" + k600}, {1000, 100, 8},
                  "unpacks to more than 1000 bytes", {"a"}, {"b"}},
        LimitCase{"OneHugeFile", {"file:big:" + k600}, {599, 100, 8}, "unpacks to more than 599 bytes", {}, {"big"}},
        LimitCase{"EntryCount", {"dir:d", "file:d/1:x", "file:d/2:x", "file:d/3:x"}, {1000, 3, 8},
                  "more than 3 entries", {"d/2"}, {"d/3"}},
        LimitCase{"DepthOfAFile", {"file:top:x", "file:a/b/c/d:x"}, {1000, 100, 3}, "deeper than 3 levels",
                  {"top"}, {"a"}},
        LimitCase{"DepthOfAFolder", {"dir:a/b/c/d/"}, {1000, 100, 3}, "deeper than 3 levels", {}, {"a"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UnpackLimits, AnArchiveAtEveryBoundUnpacks) {
  test::TempDir dir;
  UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto done = unpack_archive(test::make_archive({"dir:a/b/", "file:a/b/c:" + k600, "file:d:" + std::string(400, 'y')}),
                             fd.get(), {1000, 3, 3});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(fs::file_size(dir / "a/b/c"), 600u);
  EXPECT_EQ(fs::file_size(dir / "d"), 400u);
}

// An archive made by the real `tar`, cut where one entry ends and the next
// would begin, reads as complete to a reader that stops at the end of the
// data: only the end-of-archive marker (two zero blocks) makes it whole.
TEST(UnpackLimits, AnArchiveCutBetweenEntriesIsRefused) {
  test::TempDir dir;
  fs::create_directories(dir / "src");
  test::write_all(dir / "src/a", k600);  // header and two data blocks
  test::write_all(dir / "src/b", k600);
  ASSERT_EQ(test::run_program({"tar", "--format=ustar", "-cf", (dir / "whole.tar").string(), "-C",
                               (dir / "src").string(), "a", "b"}),
            0);
  const std::string whole = test::read_all(dir / "whole.tar");
  constexpr std::size_t kEntry = 3 * 512, kEnd = 2 * kEntry;
  ASSERT_GE(whole.size(), kEnd + 1024);
  ASSERT_EQ(whole.find_first_not_of('\0', kEnd), std::string::npos);  // nothing but zeros after b
  struct Cut {
    std::size_t size;
    bool whole;
  };
  const Cut cuts[] = {{kEntry, false}, {kEnd, false}, {kEnd + 512, false}, {kEnd + 1024, true}, {whole.size(), true}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.size);
    const fs::path cut_tar = dir / ("cut-" + std::to_string(cut.size) + ".tar");
    test::write_all(cut_tar, whole.substr(0, cut.size));
    ASSERT_EQ(test::run_program({"gzip", "-n", cut_tar.string()}), 0);
    const fs::path out = dir / ("out-" + std::to_string(cut.size));
    fs::create_directories(out);
    UniqueFd fd(::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto done = unpack_archive(test::read_all(cut_tar.string() + ".gz"), fd.get());
    if (cut.whole) {
      ASSERT_TRUE(done) << done.error();
      EXPECT_EQ(test::read_all(out / "b"), k600);
    } else {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error(), "the archive is cut short: it has no end-of-archive marker");
    }
  }
}

// Builds a chain of `depth` nested folders with a file at each level,
// holding one descriptor at a time.
void make_deep_tree(int parent, const char* name, int depth) {
  ASSERT_EQ(::mkdirat(parent, name, 0700), 0);
  UniqueFd current(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int i = 0; i < depth; ++i) {
    UniqueFd file(::openat(current.get(), "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(file);
    ASSERT_EQ(::mkdirat(current.get(), "d", 0700), 0);
    UniqueFd next(::openat(current.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(next);
    current = std::move(next);
  }
}

TEST(TreeRemoval, RemovesATreeDeeperThanTheDescriptorLimit) {
  test::TempDir dir;
  UniqueFd root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  make_deep_tree(root.get(), "staging", 2100);
  ASSERT_TRUE(fs::exists(dir / "staging/d/d/d/f"));

  // The removal runs in a child whose descriptor limit is far below the depth.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit low{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    ::_exit(remove_tree_at(root.get(), "staging") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(dir / "staging"));
}

TEST(TreeRemoval, RemovesFilesFoldersAndLinksWithoutFollowingThem) {
  test::TempDir dir;
  test::TempDir outside;
  test::write_all(outside / "keep", "k");
  fs::create_directories(dir / "t/a/b");
  fs::create_directories(dir / "t/c");
  test::write_all(dir / "t/a/b/f", "1");
  test::write_all(dir / "t/c/g", "2");
  fs::create_directory_symlink(outside.path(), dir / "t/a/link");
  UniqueFd root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto done = remove_tree_at(root.get(), "t");
  ASSERT_TRUE(done) << done.error();
  EXPECT_FALSE(fs::exists(dir / "t"));
  EXPECT_TRUE(fs::exists(outside / "keep"));
  EXPECT_TRUE(remove_tree_at(root.get(), "absent"));
}

}  // namespace
}  // namespace velmar::update
