// The folders a transaction touches, captured before it and proven the same
// folders before their times are put back: one record per folder, refusals
// with their texts, the order of the restores, and where a folder that moved
// with the entry is looked for.
#include "layout_relocation/parent_rollback.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_fixture.hpp"
#include "project_layout/parent_metadata.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
using project_layout::capture_directory_entry_identity;
using project_layout::capture_parent_rollback_metadata;
using project_layout::journal_directory_metadata;
using project_layout::restore_journal_directory_metadata;

void set_modified(const fs::path& folder, std::int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << folder;
}

// Another folder at the same place (made first, so it cannot reuse the inode).
void replace_folder(const fs::path& folder) {
  const fs::path other = folder.string() + ".new";
  fs::create_directory(other);
  fs::remove(folder);
  fs::rename(other, folder);
}

std::int64_t modified(const fs::path& folder) {
  struct stat st{};
  EXPECT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
  return st.st_mtim.tv_sec;
}

class ParentRollback : public ::testing::Test {
 protected:
  ParentRollback() {
    fs::create_directories(child);
    set_modified(child, 1500000000);
    set_modified(parent, 1500000000);
  }
  std::string token(const fs::path& p) const { return entry_token(p).value(); }

  velmar::test::TempDir tmp;
  const fs::path parent = tmp / "Parent";
  const fs::path child = parent / "Child";
};

TEST_F(ParentRollback, EachFolderIsCapturedOnceAtItsFirstPlace) {
  auto records = capture_parent_rollback_metadata({child, parent, fs::path(parent.string() + "/"), child});
  ASSERT_TRUE(records.ok()) << records.error().text();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].path, child);
  EXPECT_EQ((*records)[1].path, parent);
  EXPECT_EQ((*records)[0].entry_token, token(child));
  EXPECT_EQ((*records)[0].identity, capture_directory_entry_identity(child).value());
  EXPECT_EQ((*records)[0].modified_seconds, 1500000000);
  EXPECT_TRUE(capture_parent_rollback_metadata({})->empty());
}

TEST_F(ParentRollback, CaptureRefusesWhatIsNotOneRealFolder) {
  fs::create_directory_symlink(child, tmp / "Link");
  project_layout::test::write_file(tmp / "file.md", "x");
  struct Case {
    fs::path path;
    std::string capture;   // capture_parent_rollback_metadata
    std::string identity;  // capture_directory_entry_identity
  };
  const std::string prefix = "Cannot organize the Project layout: ";
  const std::vector<Case> cases{
      {tmp / "Link", prefix + "Group parent " + (tmp / "Link").string() + " is not one real directory",
       prefix + "the relocation source " + (tmp / "Link").string() + " is not one real directory"},
      {tmp / "file.md", prefix + "Group parent " + (tmp / "file.md").string() + " is not one real directory",
       prefix + "the relocation source " + (tmp / "file.md").string() + " is not one real directory"},
      {tmp / "Missing",
       "Inspect Group parent failed for " + (tmp / "Missing").string() + ": No such file or directory (os error 2)",
       "Inspect relocation source failed for " + (tmp / "Missing").string() +
           ": No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    // The first failure ends the capture, whatever came before it.
    auto captured = capture_parent_rollback_metadata({parent, c.path});
    ASSERT_FALSE(captured.ok()) << c.path;
    EXPECT_EQ(captured.error().text(), c.capture);
    auto identity = capture_directory_entry_identity(c.path);
    ASSERT_FALSE(identity.ok()) << c.path;
    EXPECT_EQ(identity.error().text(), c.identity);
  }
}

TEST_F(ParentRollback, AFolderTimeBeforeTheEpochCannotBeJournalled) {
  set_modified(child, -100);
  auto records = capture_parent_rollback_metadata({parent, child});
  ASSERT_TRUE(records.ok()) << records.error().text();
  auto journalled = journal_directory_metadata(*records);
  ASSERT_FALSE(journalled.ok());
  EXPECT_EQ(journalled.error().text(),
            "Cannot organize the Project layout: directory metadata for " + child.string() + " predates the Unix epoch");
  // Without a time at all a folder cannot be journalled either.
  (*records)[0].modified_seconds.reset();
  journalled = journal_directory_metadata(*records);
  ASSERT_FALSE(journalled.ok());
  EXPECT_EQ(journalled.error().text(), "Cannot organize the Project layout: directory metadata for " +
                                           parent.string() + " has no modification time");
}

TEST_F(ParentRollback, TimesGoBackLastCapturedFirstAndStopAtAFolderThatIsNoLongerTheSame) {
  const auto records = capture_parent_rollback_metadata({parent, child}).value();
  set_modified(parent, 1600000000);
  set_modified(child, 1600000000);
  ASSERT_TRUE(restore_parent_rollback_metadata(records).ok());
  EXPECT_EQ(token(parent), records[0].entry_token);
  EXPECT_EQ(token(child), records[1].entry_token);

  // The child replaced by another folder: the walk, which starts at the
  // last record, stops there and leaves the parent's time as it is.
  replace_folder(child);
  set_modified(parent, 1600000000);
  const std::string replaced = token(child);
  auto stopped = restore_parent_rollback_metadata(records);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(stopped.error().path, child.string());
  EXPECT_EQ(stopped.error().current_revision, replaced);
  EXPECT_EQ(modified(parent), 1600000000);
  EXPECT_NE(modified(child), 1500000000);

  // A record without a time is checked, never given one.
  auto timeless = capture_parent_rollback_metadata({parent}).value();
  timeless[0].modified_seconds.reset();
  EXPECT_TRUE(restore_parent_rollback_metadata(timeless).ok());
  EXPECT_EQ(modified(parent), 1600000000);
  EXPECT_FALSE(verify_parent_rollback_identities(records).ok());
}

TEST_F(ParentRollback, JournalTimesGoBackDeepestFirstWhateverTheJournalOrder) {
  const auto journalled = journal_directory_metadata(capture_parent_rollback_metadata({parent, child}).value()).value();
  set_modified(parent, 1600000000);
  set_modified(child, 1600000000);
  ASSERT_TRUE(restore_journal_directory_metadata(journalled).ok());
  EXPECT_EQ(modified(parent), 1500000000);
  EXPECT_EQ(modified(child), 1500000000);

  // The child, listed after its parent, is restored first: once it is found
  // replaced the parent keeps the time it has.
  replace_folder(child);
  set_modified(parent, 1600000000);
  auto stopped = restore_journal_directory_metadata(journalled);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(stopped.error().path, child.string());
  EXPECT_EQ(modified(parent), 1600000000);
}

TEST_F(ParentRollback, AFolderThatMovedWithTheEntryIsLookedForUnderItsDestination) {
  // `parent` moves to `moved`, carrying `child` with it.
  const auto records = capture_parent_rollback_metadata({tmp.path(), child}).value();
  const fs::path moved = tmp / "Moved";
  fs::rename(parent, moved);
  EXPECT_TRUE(verify_relocation_rollback_parent_identities(records, parent, moved).ok());
  // Once the source is back, every folder is looked for at its own place.
  EXPECT_FALSE(verify_relocation_rollback_parent_identities(records, moved, parent).ok());
  fs::rename(moved, parent);
  EXPECT_TRUE(verify_relocation_rollback_parent_identities(records, parent, moved).ok());
}

TEST_F(ParentRollback, RecoveryFindsEachMovedEntrysParentInTheJournal) {
  LayoutTransactionJournal j;
  j.source_path = (child / "a.md").string();
  j.destination_path = (parent / "a.md").string();
  j.directory_metadata = journal_directory_metadata(capture_parent_rollback_metadata({child, parent}).value()).value();
  EXPECT_TRUE(verify_layout_relocation_parent_identities(j).ok());

  j.directory_metadata.pop_back();
  auto missing = verify_layout_relocation_parent_identities(j);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "Cannot organize the Project layout: the transaction journal has no filesystem "
                                    "identity for " +
                                        parent.string());

  // A parent that is now another folder is refused with its current token.
  j.directory_metadata = journal_directory_metadata(capture_parent_rollback_metadata({child, parent}).value()).value();
  replace_folder(child);
  auto replaced = verify_layout_relocation_parent_identities(j);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(replaced.error().current_revision, token(child));
}

}  // namespace
}  // namespace velmar::layout_relocation
