// Restoring journalled folder times: the time read back from a journal goes
// on the folder exactly, whole seconds in the nanosecond count carried over.
#include "project_layout/parent_metadata.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <limits>

#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "project_layout/entry_identity.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

// Moves only the modification time: UTIME_OMIT leaves the access time as it is. A failed call ends
// this helper alone, since ASSERT returns from the function it stands in, and the test goes on
// marked as failed.
void set_modified(const fs::path& folder, std::int64_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Cannot use ASSERT because it returns a value; if lstat fails, the failure is recorded and the
// zeroed stat answers the epoch.
struct timespec modified(const fs::path& folder) {
  struct stat st{};
  EXPECT_EQ(::lstat(folder.c_str(), &st), 0);
  return st.st_mtim;
}

TEST(JournalDirectoryRestore, CarriesWholeSecondsOutOfTheNanosecondCount) {
  velmar::test::TempDir tmp;
  const fs::path folder = tmp / "Folder";
  fs::create_directory(folder);
  set_modified(folder, 1700000001, 500000000);
  const std::string token = entry_token(folder).value();
  const DirectoryEntryIdentity identity = capture_directory_entry_identity(folder).value();
  // Without this step the folder would already carry the expected time, and the checks below would
  // pass even if the restore did nothing.
  set_modified(folder, 1600000000, 0);

  // The same instant written as 1700000000 s and 1.5e9 ns.
  auto restored = restore_journal_directory_metadata(
      {{display_path(folder), token, identity, 1700000000, 1500000000}});
  ASSERT_TRUE(restored.ok()) << restored.error().text();
  // 1500000000 ns is one second and 500000000 ns, so the seconds become 1700000000 + 1. utimensat
  // refuses a nanosecond field of 1000000000 or more, hence the carry.
  EXPECT_EQ(modified(folder).tv_sec, 1700000001);
  EXPECT_EQ(modified(folder).tv_nsec, 500000000);
}

TEST(JournalDirectoryRestore, RefusesATimeTheClockCannotHoldBeforeTouchingTheFolder) {
  velmar::test::TempDir tmp;
  const fs::path folder = tmp / "Folder";
  fs::create_directory(folder);
  set_modified(folder, 1600000000, 0);
  const std::string token = entry_token(folder).value();
  const DirectoryEntryIdentity identity = capture_directory_entry_identity(folder).value();
  // Unsigned, so that latest + 1 is a plain larger number; in a signed time_t that sum would
  // overflow.
  const auto latest = static_cast<std::uint64_t>(std::numeric_limits<time_t>::max());
  struct Case {
    const char* name;
    std::uint64_t seconds;
    std::uint32_t nanoseconds;
  };
  const std::vector<Case> cases{
      {"seconds past the clock", latest + 1, 0},
      {"carry past the clock", latest, 1000000000},
  };
  // The first case is too large as it stands. The second fits until its 1000000000 ns carry one
  // more second, so the limit must hold after the carry too.
  for (const auto& c : cases) {
    auto restored =
        restore_journal_directory_metadata({{display_path(folder), token, identity, c.seconds, c.nanoseconds}});
    ASSERT_FALSE(restored.ok()) << c.name;
    EXPECT_NE(restored.error().text().find("transaction directory metadata overflowed"), std::string::npos)
        << c.name << ": " << restored.error().text();
    EXPECT_EQ(modified(folder).tv_sec, 1600000000) << c.name;
  }
}

}  // namespace
}  // namespace velmar::project_layout
