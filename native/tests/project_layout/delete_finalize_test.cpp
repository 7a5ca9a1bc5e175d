/*
 * Leaves a Group deletion pending and checks both ways recovery can end it: rollback() puts the
 * quarantined folder back, finalize() removes it for good. pend() must come first, as it sets the
 * private folder and journal that both use. It also leaves a third text in the app state, so a
 * test writes kStateBefore or kStateAfter afterwards to say whether the deletion committed. The
 * tree and parent tokens recorded at construction are the measure of an exact restore.
 */
#include "project_layout/delete_finalize.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/fs_step.hpp"
#include "project_layout/deletion_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using test::DeletionWorld;
using test::Target;

// A Group deletion inside a Project left pending, as recovery finds it.
struct PendingDeletion {
  // Makes the deletion fail at the given occurrence of a step and loads its journal. The default
  // stops it at the app-state write, when the folder is already in quarantine. An ASSERT here
  // returns only from pend(), so callers that go on using the folder check that it is set.
  void pend(std::string_view step = "Publish text file", int occurrence = 1) {
    private_folder = test::leave_pending(w, Target::NestedGroup, step, occurrence);
    ASSERT_FALSE(private_folder.empty());
    journal = test::pending_journal(private_folder);
  }
  fs::path quarantine() const { return private_folder / kDeletedDirectoryName; }
  fs::path folder() const { return w.folder(Target::NestedGroup); }

  Result<Ok, NativeError> rollback() {
    return rollback_uncommitted_lifecycle_delete(w.root, w.app_state, private_folder, journal);
  }
  Result<KeptFolder, NativeError> finalize() { return finalize_committed_lifecycle_delete(w.root, private_folder, journal); }

  velmar::test::TempDir tmp;
  DeletionWorld w{tmp.path()};
  // Members are initialised in the order they are declared, so these are read after `w` has built
  // its folders and before pend() can change them.
  std::map<std::string, std::string> before_tree = w.tree(), before_tokens = w.parent_tokens();
  fs::path private_folder;
  LifecycleTransactionJournal journal;
};

// The state lives in a plain struct, so that tests running several cases can build a fresh pending
// deletion for each one.
class DeleteFinalize : public ::testing::Test, public PendingDeletion {};

TEST_F(DeleteFinalize, RollbackMovesTheQuarantinedFolderBackWithTheParentTokens) {
  pend();
  ASSERT_TRUE(fs::is_directory(quarantine()));
  // The pending deletion left kStateElsewhere on disk; the rollback goes on only when the app
  // state is back to the text from before the deletion.
  test::write_file(w.app_state, test::kStateBefore);
  ASSERT_TRUE(rollback().ok());
  EXPECT_EQ(w.tree(), before_tree);
  EXPECT_EQ(w.parent_tokens(), before_tokens);
  // A second run finds the folder back and carries on.
  EXPECT_TRUE(rollback().ok());
}

TEST_F(DeleteFinalize, RollbackOfAFolderNeverMovedStillRestoresTheParentTimes) {
  // Failing the second rename keeps the folder at its public place, as the next check confirms, so
  // the rollback has nothing to move.
  pend("Rename without replacement", 2);
  ASSERT_TRUE(fs::is_directory(folder()));
  // Leaves the access time alone and sets the modification time to 777 seconds after the epoch.
  // The parent then differs from its recorded token, so only a rollback that restores the times
  // can pass.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {777, 0}};
  ::utimensat(AT_FDCWD, w.keep.c_str(), times, AT_SYMLINK_NOFOLLOW);
  test::write_file(w.app_state, test::kStateBefore);
  ASSERT_TRUE(rollback().ok());
  EXPECT_EQ(w.tree(), before_tree);
  EXPECT_EQ(w.parent_tokens(), before_tokens);
}

// The two flushes after the folder is moved back only print when they fail.
TEST_F(DeleteFinalize, FlushesAfterTheMoveBackOnlyPrintWhenTheyFail) {
  pend();
  test::write_file(w.app_state, test::kStateBefore);
  testing::internal::CaptureStderr();
  bool moved = false;
  // Syncs fail with EIO only once the rename has been reached, so the steps before the move back
  // run normally.
  set_fs_step_hook([&](std::string_view step) {
    if (step == "Rename without replacement") moved = true;
    return moved && step == "Sync directory" ? EIO : 0;
  });
  auto r = rollback();
  // Removed before the assertions, because the hook refers to a local variable and would stay set
  // if an ASSERT returned early.
  set_fs_step_hook(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error().text();
  for (const char* label : {"Rollback deleted layout directory", "Restore deleted layout directory"})
    EXPECT_NE(err.find("Velmar: " + std::string(label) + " committed, but its parent directory could not be synced: "),
              std::string::npos)
        << err;
  EXPECT_EQ(w.tree(), before_tree);
  EXPECT_EQ(w.parent_tokens(), before_tokens);
}

// `change` receives the whole pending deletion, so a case can alter the disk, the app state or the
// journal; `message` need only be part of the error text.
struct Blocked {
  const char* name;
  std::function<void(PendingDeletion&)> change;
  std::string message;
};

TEST(DeleteFinalizeRefusal, RollbackRefusesWhatItCannotPutBackExactly) {
  const Blocked cases[] = {
      {"both places", [](auto& t) { test::make_marked(t.folder(), LayoutMarkerKind::Group, "inner"); },
       "the pending Group deletion does not have exactly one recoverable directory"},
      {"neither place", [](auto& t) { fs::remove_all(t.quarantine()); },
       "the pending Group deletion does not have exactly one recoverable directory"},
      {"app state moved on", [](auto& t) { test::write_file(t.w.app_state, R"({"moved":"on"})"); },
       "The file changed outside Velmar"},
      {"token changed",
       [](auto& t) {
         // A new modification time on the quarantined folder changes its entry token, so it no
         // longer matches the one the deletion recorded.
         const struct timespec times[2] = {{0, UTIME_OMIT}, {99, 0}};
         ::utimensat(AT_FDCWD, t.quarantine().c_str(), times, AT_SYMLINK_NOFOLLOW);
       },
       "The file changed outside Velmar"},
      {"a creation journal",
       [](auto& t) { t.journal.kind = LifecycleTransactionKind::CreateGroup; },
       "a creation journal was handled as a deletion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PendingDeletion t;
    t.pend();
    if (t.private_folder.empty()) return;
    // Written before the case's change, so that "app state moved on" can replace it and the other
    // cases fail for their own reason.
    test::write_file(t.w.app_state, test::kStateBefore);
    c.change(t);
    // Recorded after the change: a refusal must leave the folder where the case put it, be that in
    // both places or in neither.
    const bool quarantined = fs::exists(t.quarantine());
    const bool in_place = fs::exists(t.folder());
    auto r = t.rollback();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find(c.message), std::string::npos) << r.error().text();
    EXPECT_EQ(fs::exists(t.quarantine()), quarantined);
    EXPECT_EQ(fs::exists(t.folder()), in_place);
  }
}

TEST_F(DeleteFinalize, FinalizeRemovesTheQuarantineAndToleratesItsAbsence) {
  pend();
  // This text marks the deletion as committed. The second call then finds no quarantine, as after
  // a run that stopped once it had removed the folder.
  test::write_file(w.app_state, test::kStateAfter);
  ASSERT_TRUE(finalize().ok());
  EXPECT_FALSE(fs::exists(quarantine()));
  EXPECT_TRUE(finalize().ok());
}

// A quarantined folder that received the user's file goes back to its place
// with it: as the same Group when the deletion did not commit, as an
// ordinary folder when it did. Neither blocks a second run.
TEST(DeleteFinalizeUserFiles, TheFolderGoesBackWithTheUsersFile) {
  for (bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "not committed");
    PendingDeletion t;
    t.pend();
    ASSERT_FALSE(t.private_folder.empty());
    test::write_file(t.w.app_state, committed ? test::kStateAfter : test::kStateBefore);
    test::write_file(t.quarantine() / "late.md", "# late\n");
    for (int pass = 0; pass < 2; ++pass) {
      if (committed) {
        auto r = t.finalize();
        ASSERT_TRUE(r.ok()) << r.error().text();
        // Both passes must name the kept folder, though the second finds it already at its public
        // place.
        EXPECT_EQ(*r, std::optional(t.folder()));
      } else if (pass == 0) {
        auto r = t.rollback();
        ASSERT_TRUE(r.ok()) << r.error().text();
      }
    }
    EXPECT_FALSE(fs::exists(t.quarantine()));
    EXPECT_EQ(test::read_file(t.folder() / "late.md"), "# late\n");
    // Undoing the deletion keeps the marker, so the folder is still the same Group; a committed
    // deletion strips it and leaves only the user's file in an ordinary folder.
    EXPECT_EQ(fs::exists(t.folder() / ".velmar-group.json"), !committed);
    if (!committed) {
      EXPECT_EQ(t.w.parent_tokens(), t.before_tokens);
    }
  }
}

TEST_F(DeleteFinalize, FinalizeRefusesAFolderBackAtThePublicPath) {
  pend();
  // The marker carries "inner", the id of the deleted Group, which is what makes this folder count
  // as the deletion's own source and not a newcomer.
  test::make_marked(folder(), LayoutMarkerKind::Group, "inner");
  auto r = finalize();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "the committed Group deletion still has its public source directory");
  // The error points to the private folder, where the journal and the quarantined folder still
  // are.
  EXPECT_EQ(r.error().io_path, private_folder.string());
  EXPECT_TRUE(fs::is_directory(quarantine()));
}

// A folder made at the deleted folder's place after the deletion, not
// carrying its identity, is someone else's: the deletion finishes and leaves
// that folder as it is, instead of blocking the root until it goes.
TEST(DeleteFinalizeNewcomer, FinalizeLeavesAFolderSomeoneElseMadeAtThePublicPath) {
  struct Case {
    const char* name;
    bool quarantined;  // the quarantined folder is still there
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"empty", true, [](const fs::path& p) { fs::create_directory(p); }},
      {"with a note", true,
       [](const fs::path& p) { fs::create_directory(p); test::write_file(p / "theirs.md", "theirs"); }},
      {"another Folder", true, [](const fs::path& p) { test::make_marked(p, LayoutMarkerKind::Group, "newcomer"); }},
      {"empty, quarantine already removed", false, [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PendingDeletion t;
    t.pend();
    ASSERT_FALSE(t.private_folder.empty());
    test::write_file(t.w.app_state, test::kStateAfter);
    // Gives the state after an earlier run that removed the quarantine but did not finish.
    if (!c.quarantined) fs::remove_all(t.quarantine());
    c.make(t.folder());
    // Includes the newcomer, so the comparison after finalizing shows that nothing in it was
    // touched.
    const auto made = t.w.tree();
    auto r = t.finalize();
    ASSERT_TRUE(r.ok()) << r.error().text();
    // An empty result means no folder was kept for the user; the newcomer must not be reported as
    // one.
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(t.w.tree(), made);
    EXPECT_FALSE(fs::exists(t.quarantine()));
  }
}

TEST_F(DeleteFinalize, FinalizeRefusesACreationJournal) {
  pend();
  // Only the kind is changed, so the quarantine is still there to be removed; the check below
  // shows that the refusal comes before any removal.
  journal.kind = LifecycleTransactionKind::CreateGroup;
  auto r = finalize();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "a creation journal was handled as a deletion");
  EXPECT_TRUE(fs::is_directory(quarantine()));
}

}  // namespace
}  // namespace velmar::project_layout
