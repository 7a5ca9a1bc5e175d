// The pure pieces of a backup: entry names, the common folder, the Stored
// or Deflated choice, the change test and the progress throttle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "backup/backup_engine.hpp"
#include "backup/compression.hpp"
#include "backup/entry_naming.hpp"
#include "backup/progress.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using backup::ZipMethod;

// A single file yields its own folder, and files that share nothing else yield "/". In the last
// case the texts share "/w/a", but the folders `ab` and `a` differ, so the answer is "/w".
TEST(BackupNaming, CommonParentIsTheDeepestSharedFolder) {
  struct Case {
    std::vector<fs::path> paths;
    fs::path parent;
  };
  const std::vector<Case> cases = {
      {{"/w/a.md"}, "/w"},
      {{"/w/a.md", "/w/notes/Conversations/c.md"}, "/w"},
      {{"/w/x/a.md", "/w/y/b.md"}, "/w"},
      {{"/w/x/a.md", "/v/b.md"}, "/"},
      {{"/w/ab/a.md", "/w/a/b.md"}, "/w"},  // by component, not by text
  };
  for (const Case& c : cases) EXPECT_EQ(backup::common_parent(c.paths), c.parent) << c.paths.front();
}

TEST(BackupNaming, ArchiveNamesAreRelativeUtf8) {
  EXPECT_EQ(*backup::archive_name("/w/notes/Conversations/c.md", "/w"), "notes/Conversations/c.md");
  EXPECT_EQ(*backup::archive_name("/w/\xC3\xA9t\xC3\xA9.md", "/w"), "\xC3\xA9t\xC3\xA9.md");
  struct Case {
    fs::path file, parent;
    std::string message;
  };
  // The byte 0xFF occurs in no valid UTF-8 text. "/w" under itself leaves an empty name, and an
  // empty parent leaves the path absolute, so each refusal has its own message.
  const std::vector<Case> refused = {
      {"/v/a.md", "/w", "Backup source is outside the common root"},
      {"/w/bad\xFF.md", "/w", "Backup path is not valid UTF-8"},
      {"/w", "/w", "Backup archive name cannot be empty"},
      {"/w/a.md", "", "Backup archive names must be relative paths"},
  };
  for (const Case& c : refused) {
    auto r = backup::archive_name(c.file, c.parent);
    ASSERT_FALSE(r.ok()) << c.file;
    EXPECT_EQ(r.error().message, c.message);
  }
}

class Compression : public ::testing::Test {
 protected:
  ZipMethod method_of(const std::string& bytes) {
    const fs::path p = dir.path() / "f";
    write_file(p, bytes);
    const int fd = ::open(p.c_str(), O_RDONLY);
    auto m = backup::backup_compression(fd, bytes.size());
    // Read before the close: the choice samples through the caller's descriptor, and a position
    // left elsewhere would make a later read through it skip the beginning.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    ::close(fd);
    EXPECT_EQ(at, 0) << "the file is left at its start";
    return *m;
  }
  static std::string noise(std::size_t n) {
    // The fixed seed gives the same bytes on every run, and mt19937 is defined by the standard, so
    // the expected method does not vary.
    std::mt19937 gen(11);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
  }
  static std::string text(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "the quick brown fox jumps over the lazy dog. ";
    // The loop overshoots by up to one sentence; this cuts the text to exactly n bytes.
    s.resize(n);
    return s;
  }
  TempDir dir;
};

TEST_F(Compression, SamplesDecideStoredOrDeflated) {
  // 131072 bytes is 128 KiB, the first size that is sampled; one byte less is deflated even though
  // it is noise.
  EXPECT_EQ(method_of(noise(131071)), ZipMethod::Deflated);  // below the threshold nothing is sampled
  EXPECT_EQ(method_of(noise(131072)), ZipMethod::Stored);
  EXPECT_EQ(method_of(noise(1 << 20)), ZipMethod::Stored);
  EXPECT_EQ(method_of(text(1 << 20)), ZipMethod::Deflated);
  // Text at the start, noise in the middle: the middle sample decides.
  std::string mixed = text(1 << 20);
  // Noise fills offsets 523288 to 563287, across the midpoint 524288. As many bytes go in as come
  // out, so the size stays at 1 MiB.
  mixed.replace((1 << 19) - 1000, 40000, noise(40000));
  EXPECT_EQ(method_of(mixed), ZipMethod::Stored);
  // Only the tail is noise.
  std::string tail = text(1 << 20);
  // The last 16384 bytes start at offset 1032192; one incompressible sample is enough to choose
  // Stored.
  tail.replace((1 << 20) - 16384, 16384, noise(16384));
  EXPECT_EQ(method_of(tail), ZipMethod::Stored);
}

TEST(BackupChange, SizeOrNanosecondTimeCounts) {
  struct stat a{};
  a.st_size = 10;
  a.st_mtim = {100, 5};
  struct stat b = a;
  EXPECT_FALSE(backup::metadata_changed(a, b));
  // Same second, one nanosecond apart: comparing whole seconds would miss this change.
  b.st_mtim.tv_nsec = 6;
  EXPECT_TRUE(backup::metadata_changed(a, b));
  // Puts the time back, so the next difference is the size alone.
  b = a;
  b.st_size = 11;
  EXPECT_TRUE(backup::metadata_changed(a, b));
}

TEST(BackupProgressThrottle, StageChangesAndRisingPercentagesOnly) {
  using backup::BackupStage;
  std::vector<std::uint64_t> bytes;
  backup::ProgressReporter reporter([&](const backup::BackupProgress& p) { bytes.push_back(p.bytes_completed); });
  reporter.report({BackupStage::Archiving, 0, 2, 0, 200});
  reporter.report({BackupStage::Archiving, 0, 2, 1, 200});    // 0 % again: nothing
  reporter.report({BackupStage::Archiving, 0, 2, 100, 200});  // 50 %
  reporter.report({BackupStage::Archiving, 0, 2, 60, 200});   // dropped file lowered the count: nothing
  reporter.report({BackupStage::Archiving, 1, 2, 150, 200});  // 75 %
  reporter.report({BackupStage::Archiving, 1, 2, 999, 200});  // capped at 100 %
  reporter.report({BackupStage::Archiving, 2, 2, 1000, 200}); // still 100 %: nothing
  reporter.report({BackupStage::Validating, 2, 2, 200, 200});
  // 60 of 200 is 30 %, below the 50 % already reported, so it is dropped. The cap applies to the
  // percentage only: the count 999 arrives unchanged. The last report is 100 % again, yet it
  // passes because the stage is new.
  EXPECT_EQ(bytes, (std::vector<std::uint64_t>{0, 100, 150, 999, 200}));
}

// A matching name has the backup prefix, three numeric parts with the process id first, and
// ".tmp". The refused names have two or four parts, a letter or nothing for a number, another
// prefix or another ending. 4294967296 is 2^32, one more than an unsigned 32-bit number can hold.
TEST(BackupSweep, OnlyThreeDigitPartsAreBackupTemporaries) {
  unsigned long pid = 0;
  EXPECT_TRUE(parse_leftover_name(".velmar-backup-4242-1-2.tmp", backup::kBackupTemporaries, pid));
  EXPECT_EQ(pid, 4242u);
  for (const char* name : {".velmar-backup-4242-1.tmp", ".velmar-backup-x-1-2.tmp", ".velmar-backup-1-2-3-4.tmp",
                           ".velmar-backup--1-2.tmp", ".velmar-archive-1-2-3.tmp", ".velmar-backup-1-2-3.zip",
                           ".velmar-backup-4294967296-1-2.tmp"})
    EXPECT_FALSE(parse_leftover_name(name, backup::kBackupTemporaries, pid)) << name;
}

}  // namespace
}  // namespace velmar::test
