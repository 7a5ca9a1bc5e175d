// What a task found of its files, or a listing before it read of them,
// reused only while nothing can have changed them: the same status, settled
// when it was taken.
#include "fs/revision_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "fs/file_fixture.hpp"
#include "fs/kept_reads.hpp"
#include "fs/settled_change.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::once_settled;
using test::write_file;

struct stat status_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

TEST(ChangeTimeSettled, WaitsOutTheFileSystemsTimeStep) {
  struct Case {
    const char* name;
    struct timespec changed, now;
    bool settled;
  };
  const Case cases[] = {
      {"a fine stamp 30 ms behind", {100, 123'456'789}, {100, 153'456'789}, true},
      {"a fine stamp 10 ms behind: within a clock tick", {100, 123'456'789}, {100, 133'456'789}, false},
      {"a fine stamp from the future", {100, 123'456'789}, {100, 0}, false},
      {"a whole-second stamp 2 s behind: the step may be two seconds", {100, 0}, {102, 500'000'000}, false},
      {"a whole-second stamp 4 s behind", {100, 0}, {104, 0}, true},
      {"a stamp on a 10 ms step 1 s behind", {100, 20'000'000}, {101, 20'000'000}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(change_time_settled(c.changed, c.now), c.settled) << c.name;
}

TEST(RevisionCache, ReusesAFindingOnlyWhileTheStatusIsTheSameAndSettled) {
  TempDir tmp;
  const fs::path file = tmp.path() / "note.md";
  struct Case {
    const char* name;
    std::function<struct timespec(const struct stat&)> seen_at;  // the clock when the status was taken
    std::function<void()> then;                                  // done to the file afterwards
    bool reused;
  };
  const Case cases[] = {
      {"settled and untouched", once_settled, [] {}, true},
      {"taken within the step of its last change", [](const struct stat& st) { return st.st_ctim; }, [] {}, false},
      {"rewritten with its size and time kept", once_settled,
       [&] {
         const struct stat before = status_of(file);
         write_file(file, "# Notf\n");
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
       },
       false},
      {"its mode changed", once_settled, [&] { fs::permissions(file, fs::perms::owner_read); },
       false},
      {"replaced by another file", once_settled,
       [&] {
         write_file(tmp.path() / "other.md", "# Note\n");
         fs::rename(tmp.path() / "other.md", file);
       },
       false},
  };
  const std::string kept_revision(64, 'a');
  for (const bool by_listing : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(by_listing ? "kept by a listing" : "remembered by the task");
      write_file(file, "# Note\n");
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
      RevisionCache cache;
      const struct stat seen = status_of(file);
      if (by_listing) {
        auto reads = std::make_shared<KeptReads>();
        reads->keep(seen, c.seen_at(seen), kept_revision);
        cache.reuse(reads);
      } else {
        cache.remember_read(file.native(), seen, {"recorded", "attributes", true, std::nullopt}, c.seen_at(seen));
      }
      c.then();
      auto found = cache.find(file.native(), status_of(file));
      EXPECT_EQ(found.has_value(), c.reused) << c.name;
      if (found && by_listing) {
        // Only the bytes were read: the attributes are read again.
        EXPECT_EQ(found->revision, kept_revision) << c.name;
        EXPECT_EQ(found->attributes, std::nullopt) << c.name;
      } else if (found) {
        EXPECT_EQ(found->revision, "recorded") << c.name;
      }
      // The task remembers paths; a listing's reads go by the file itself.
      if (!by_listing) EXPECT_FALSE(cache.find((tmp.path() / "elsewhere.md").native(), seen)) << c.name;
    }
}

// A listing of many files keeps a bounded number of them, and hands them on
// once: the next task that asks finds nothing left.
TEST(KeptReads, KeepABoundedNumberAndAreTakenOnce) {
  struct timespec later{};
  later.tv_sec = 1'000'000;
  auto status = [](ino_t inode) {
    struct stat st{};
    st.st_mode = S_IFREG | 0644;
    st.st_ino = inode;
    st.st_ctim = {100, 123'456'789};
    return st;
  };
  const std::string revision(64, 'b');
  KeptReads reads;
  for (ino_t inode = 1; inode <= KeptReads::kLimit + 10; ++inode) reads.keep(status(inode), later, revision);
  EXPECT_EQ(reads.size(), KeptReads::kLimit);
  EXPECT_EQ(reads.find(status(KeptReads::kLimit)), revision);
  EXPECT_EQ(reads.find(status(KeptReads::kLimit + 1)), std::nullopt);
  // Kept again, a file already there takes its new finding.
  reads.keep(status(1), later, std::string(64, 'c'));
  EXPECT_EQ(reads.find(status(1)), std::string(64, 'c'));
  struct stat folder = status(2);
  folder.st_mode = S_IFDIR | 0755;
  EXPECT_EQ(reads.find(folder), std::nullopt);

  StateRegistry states;
  last_reads(states)->put(std::move(reads));
  EXPECT_EQ(last_reads(states)->take().size(), KeptReads::kLimit);
  EXPECT_EQ(last_reads(states)->take().size(), 0u);
}

}  // namespace
}  // namespace velmar
