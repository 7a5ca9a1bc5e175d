/*
 * Drives the recovery pass over transaction folders left beside a root. A folder without a
 * published journal is cleaned up if it holds nothing but known staging, has its staging kept if
 * the user saved files there, and is refused otherwise. A folder with a journal is a pending
 * deletion, and the saved app state decides its fate: the state from before undoes it, the state
 * from after completes it. Step hooks make single file operations fail by name, and tree snapshots
 * show that a refusal changed nothing.
 */
#include "project_layout/lifecycle_recovery.hpp"

#include <gtest/gtest.h>

#include "fs/fs_step.hpp"
#include "project_layout/create_rollback.hpp"
#include "project_layout/delete_finalize.hpp"
#include "project_layout/deletion_fixture.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using test::DeletionWorld;
using test::Target;

// Gives each test a fresh library in its own temporary folder, along with snapshots of how it
// looked before anything happened.
class LifecycleRecovery : public ::testing::Test {
 protected:
  Result<Ok, NativeError> recover() { return recover_pending_lifecycle_transactions_unlocked(w.root, w.app_state); }

  // A transaction folder of this root that never published its journal.
  fs::path unstarted(const std::string& suffix = "1") {
    // The name starts with the prefix derived from this root, which is how the pass finds the
    // folder. Loops can reuse the default suffix as long as the folder is gone by the end of each
    // round.
    const fs::path folder = w.base / (lifecycle_transaction_prefix(w.root) + suffix);
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
  }

  // The order of these members matters: the world is built inside the temporary folder, and the
  // snapshots are taken from the finished world. Destruction runs the other way, so the temporary
  // folder goes last.
  velmar::test::TempDir tmp;
  DeletionWorld w{tmp.path()};
  std::map<std::string, std::string> before_tree = w.tree(), before_tokens = w.parent_tokens();
};

TEST_F(LifecycleRecovery, NothingPendingTouchesNothing) {
  ASSERT_TRUE(recover().ok());
  EXPECT_EQ(w.tree(), before_tree);
  EXPECT_EQ(w.parent_tokens(), before_tokens);
}

TEST_F(LifecycleRecovery, RemovesAnUnstartedFolderHoldingOnlyStaging) {
  // From an empty folder up to both kinds of staging together. A .DS_Store beside the marker does
  // not count as a user's file.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"lifecycle-transaction-journal.preparing"},
      {"created-layout-directory/.velmar-project.json", "created-layout-directory/.DS_Store"},
      {"lifecycle-transaction-journal.preparing", "created-layout-directory/.velmar-group.json"},
  };
  for (const auto& files : cases) {
    const fs::path folder = unstarted();
    for (const auto& f : files) {
      fs::create_directories((folder / f).parent_path());
      // A lone brace is not valid JSON, so neither the half-written journal nor the markers have
      // to parse for the folder to be cleaned up.
      test::write_file(folder / f, "{");
    }
    {
      auto r = recover();
      ASSERT_TRUE(r.ok()) << files.size() << " " << r.error().text();
    }
    EXPECT_FALSE(fs::exists(folder)) << files.size();
  }
  EXPECT_EQ(w.tree(), before_tree);
}

TEST_F(LifecycleRecovery, RefusesAnUnstartedFolderThatIsNotSafelyEmpty) {
  const std::vector<std::string> intruders = {"deleted-project-directory/.velmar-project.json", "other"};
  // The first intruder has a known marker name but sits in the folder used by deletions, so the
  // place counts as well as the name.
  for (const auto& f : intruders) {
    SCOPED_TRACE(f);
    const fs::path folder = unstarted();
    test::write_file(folder / "lifecycle-transaction-journal.preparing", "{");
    fs::create_directories((folder / f).parent_path());
    test::write_file(folder / f, "x");
    auto r = recover();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "the lifecycle recovery artifact has no journal and is not safely empty");
    EXPECT_EQ(r.error().io_path, folder.string());
    EXPECT_TRUE(fs::exists(folder / f));
    // The preparing journal could have been removed by itself. That it survives shows the whole
    // folder is judged before the first removal.
    EXPECT_TRUE(fs::exists(folder / "lifecycle-transaction-journal.preparing"));
    // Clears the refused folder by hand, as the next round uses the same name again.
    fs::remove_all(folder);
  }
}

// Files the user saved into the staging of a creation that never started:
// kept beside the root without the creation's marker, told once, and the
// root is free again.
TEST_F(LifecycleRecovery, KeepsTheStagingOfAnUnstartedCreationThatHoldsUserFiles) {
  // The second path ends in a marker name but lies one level deeper than the creation's own
  // marker, so it counts as the user's content and must be kept.
  const std::vector<std::string> saved = {"created-layout-directory/page.md",
                                          "created-layout-directory/inner/.velmar-group.json"};
  const fs::path kept_first = w.base / (w.root.filename().string() + " kept files");
  const fs::path kept_second = w.base / (w.root.filename().string() + " kept files 2");
  // The folder kept in round 0 is not deleted, so in round 1 the plain name is taken and the name
  // ending in 2 is used.
  for (std::size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(saved[i]);
    const fs::path folder = unstarted();
    test::write_file(folder / "lifecycle-transaction-journal.preparing", "{");
    test::make_marked(folder / kStagedDirectoryName, LayoutMarkerKind::Project, "p-new");
    fs::create_directories((folder / saved[i]).parent_path());
    test::write_file(folder / saved[i], "mine");

    auto r = recover();
    // The first keep takes the plain name, the next one the first free one.
    const fs::path kept = i == 0 ? kept_first : kept_second;
    // Keeping the files is reported as an error although the work is done, so that the user learns
    // where they went. The second pass below succeeds because no transaction folder is left.
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("kept as an ordinary folder"), std::string::npos) << r.error().text();
    EXPECT_EQ(r.error().io_path, kept.string());
    // Drops the staging folder from the path: created-layout-directory/inner/.velmar-group.json is
    // looked for as inner/.velmar-group.json below the kept folder.
    EXPECT_EQ(test::read_file(kept / fs::path(saved[i]).lexically_relative("created-layout-directory")), "mine");
    EXPECT_FALSE(fs::exists(kept / ".velmar-project.json"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(recover().ok());
  }
  EXPECT_EQ(w.tree(), before_tree);
}

// Each removal step of the clean-up fails with its own operation and the
// entry's path, and leaves only acceptable entries, so the next pass
// completes it; the flush of the folder that held it only prints.
TEST_F(LifecycleRecovery, AnUnstartedCleanupThatFailsPartWayIsCompletedByTheNextPass) {
  const fs::path stage_name = kStagedDirectoryName;
  // One removal step to break, named as the code under test announces it, and the entry its error
  // must point to.
  struct Case {
    const char* step;
    fs::path entry;  // below the transaction folder; empty for the folder itself
  };
  const Case cases[] = {
      {"Remove incomplete lifecycle journal", "lifecycle-transaction-journal.preparing"},
      {"Remove unjournaled lifecycle entry", stage_name / ".velmar-project.json"},
      {"Remove unjournaled lifecycle stage", stage_name},
      {"Remove unstarted lifecycle transaction", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const fs::path folder = unstarted();
    test::write_file(folder / "lifecycle-transaction-journal.preparing", "{");
    test::make_marked(folder / kStagedDirectoryName, LayoutMarkerKind::Project, "p-new");
    // The hook is asked before each named step; a nonzero errno makes that step fail, and 0 lets
    // it run.
    set_fs_step_hook([&](std::string_view step) { return step == c.step ? EIO : 0; });
    auto r = recover();
    // Taken off before the first assertion, since a failed ASSERT leaves the test at once and the
    // hook would stay in force for later ones.
    set_fs_step_hook(nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operation, c.step);
    // Joining an empty path would add a trailing slash to the folder's name, so the folder itself
    // is a case of its own.
    EXPECT_EQ(r.error().io_path, (c.entry.empty() ? folder : folder / c.entry).string());
    EXPECT_TRUE(fs::exists(folder));
    // Without the hook the same folder is cleaned up, so the interrupted pass left nothing the
    // next one would refuse.
    ASSERT_TRUE(recover().ok());
    EXPECT_FALSE(fs::exists(folder));
  }

  const fs::path folder = unstarted();
  testing::internal::CaptureStderr();
  set_fs_step_hook([](std::string_view step) { return step == "Sync directory" ? EIO : 0; });
  auto r = recover();
  set_fs_step_hook(nullptr);
  // Ends the capture before any assertion can leave the test; googletest permits one stderr
  // capture at a time.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_NE(err.find("Velmar: Remove unstarted layout lifecycle transaction committed, but its parent directory could "
                     "not be synced: "),
            std::string::npos)
      << err;
  EXPECT_EQ(w.tree(), before_tree);
}

// A published journal that is a link or not a regular file is an error of
// its own, and nothing is touched.
TEST_F(LifecycleRecovery, AJournalThatIsNotARegularFileIsRefused) {
  const fs::path folder = test::leave_pending(w, Target::RootGroup);
  // An empty path would turn the names joined below into paths relative to the working directory.
  ASSERT_FALSE(folder.empty());
  // Puts back the app state from before the deletion, which tells recovery to undo it; the last
  // lines of the test rely on that.
  test::write_file(w.app_state, test::kStateBefore);
  const fs::path journal = folder / kLifecycleJournalName;
  // The genuine journal waits outside the transaction folder. In the link round it is the target,
  // so the content is valid and the refusal can only be due to the link.
  const fs::path aside = w.base / "journal copy";
  fs::rename(journal, aside);
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "folder");
    if (link) fs::create_symlink(aside, journal);
    else fs::create_directory(journal);
    const auto tree = w.tree();
    auto r = recover();
    ASSERT_FALSE(r.ok());
    // NotFound would mean the journal had been taken for absent, and the folder might then be
    // handled as one that never started.
    EXPECT_NE(r.error().code, NativeError::Code::NotFound);
    EXPECT_EQ(w.tree(), tree);
    EXPECT_TRUE(fs::is_directory(folder / kDeletedDirectoryName));
    // Removes the link and not its target, or the empty folder in the second round, which frees
    // the name for what follows.
    fs::remove(journal);
  }
  fs::rename(aside, journal);
  ASSERT_TRUE(recover().ok());
  EXPECT_EQ(w.tree(), before_tree);
}

// Removal goes by the listing that was inspected: an entry that appears in
// the folder while its staging is kept is never removed unseen, so the
// folder stays for the next pass to judge.
TEST_F(LifecycleRecovery, RemovesOnlyTheEntriesItInspected) {
  const fs::path folder = unstarted();
  test::write_file(folder / "lifecycle-transaction-journal.preparing", "{");
  test::make_marked(folder / kStagedDirectoryName, LayoutMarkerKind::Group, "g-new");
  test::write_file(folder / kStagedDirectoryName / "page.md", "mine");
  bool dropped = false;
  set_fs_step_hook([&](std::string_view step) {
    // This step runs while the staging is being kept, after the folder was listed. The flag makes
    // sure the extra file is written once.
    if (step == "Remove marker of kept layout folder" && !dropped) {
      dropped = true;
      test::write_file(folder / "late", "late");
    }
    return 0;
  });
  auto r = recover();
  set_fs_step_hook(nullptr);
  // Without this check the test could pass even if the step were renamed and the hook never fired.
  ASSERT_TRUE(dropped);
  ASSERT_FALSE(r.ok());
  // The listed entries are gone, but the folder still holds the late file, so removing the folder
  // itself fails and that step is what gets reported.
  EXPECT_EQ(r.error().operation, "Remove unstarted lifecycle transaction");
  EXPECT_EQ(r.error().io_path, folder.string());
  EXPECT_EQ(test::read_file(folder / "late"), "late");
  EXPECT_FALSE(fs::exists(folder / "lifecycle-transaction-journal.preparing"));
  EXPECT_EQ(test::read_file(w.base / (w.root.filename().string() + " kept files") / "page.md"), "mine");
  // The second pass lists the late file from the start and refuses the folder as it would any
  // other with an unknown entry.
  auto again = recover();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "the lifecycle recovery artifact has no journal and is not safely empty");
  EXPECT_EQ(test::read_file(folder / "late"), "late");
}

// The published journal of a deletion left pending, rewritten by `edit`.
struct JournalCase {
  const char* name;
  std::function<std::string(std::string)> edit;
  // Has to occur somewhere in the error, not equal it, because a malformed journal's message goes
  // on with the parser's detail.
  std::string message;
};

TEST_F(LifecycleRecovery, RefusesJournalsThatDoNotBindAndChangesNothing) {
  // Builds an edit that changes the first match only and returns the text as it was if there is
  // none.
  const auto replace = [](std::string from, std::string to) {
    return [from, to](std::string text) {
      auto at = text.find(from);
      if (at != std::string::npos) text.replace(at, from.size(), to);
      return text;
    };
  };
  const JournalCase cases[] = {
      {"malformed", [](std::string t) { return t.substr(0, t.size() / 2); },
       "the lifecycle transaction journal is malformed: "},
      {"schema 2", replace("\"schemaVersion\": 1", "\"schemaVersion\": 2"),
       "the lifecycle transaction journal has an unsupported schema or state"},
      {"another status", replace("\"prepared\"", "\"committed\""),
       "the lifecycle transaction journal has an unsupported schema or state"},
      {"upper-case token",
       [](std::string t) {
         // 23 is the length of the searched text, so the position is that of the token's first
         // digit; the loop raises the letters among its 64 characters. The value is the same in
         // hexadecimal, yet it must be refused.
         auto at = t.find("\"expectedEntryToken\": \"") + 23;
         for (std::size_t i = at; i < at + 64; ++i) t[i] = static_cast<char>(std::toupper(t[i]));
         return t;
       },
       "the lifecycle journal does not bind to this exact root and state transition"},
      {"root listed twice",
       [](std::string t) {
         // 22 steps past the searched text to just after the bracket. The first closing brace
         // found ends the nested identity and the second ends the entry, so the copy spans one
         // whole entry. Inserted with a comma in front of the original, it makes the list name the
         // same directory twice.
         auto start = t.find("\"directoryMetadata\": [") + 22;
         std::string first = t.substr(start, t.find("}", t.find("}", start) + 1) + 1 - start);
         return t.insert(start, first + ",");
       },
       "lifecycle directory metadata is outside the root, duplicated, or invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own world, because a refused transaction stays pending and would block
    // the next case.
    velmar::test::TempDir dir;
    DeletionWorld world(dir.path());
    const fs::path folder = test::leave_pending(world, Target::NestedGroup);
    ASSERT_FALSE(folder.empty());
    test::write_file(world.app_state, test::kStateBefore);
    const fs::path journal = folder / kLifecycleJournalName;
    test::write_file(journal, c.edit(test::read_file(journal)));
    // Taken after the journal was edited, so a difference later on can only come from the recovery
    // pass.
    const auto tree = world.tree();
    auto r = recover_pending_lifecycle_transactions_unlocked(world.root, world.app_state);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    EXPECT_EQ(world.tree(), tree);
    EXPECT_TRUE(fs::is_directory(folder / kDeletedDirectoryName));
  }
}

TEST_F(LifecycleRecovery, ReadsAJournalOfExactlyTheLimitAndRefusesOneByteMore) {
  const fs::path folder = test::leave_pending(w, Target::Project);
  ASSERT_FALSE(folder.empty());
  test::write_file(w.app_state, test::kStateBefore);
  const fs::path journal = folder / kLifecycleJournalName;
  std::string text = test::read_file(journal);
  // JSON allows blanks after the value, so the padded journal is still well formed and its length,
  // 67108865 bytes, is the sole reason to refuse it.
  text.resize(kJournalLimit + 1, ' ');
  test::write_file(journal, text);
  auto r = recover();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, NativeError::Code::LimitReached);
  EXPECT_NE(r.error().text().find("layout transaction journals are limited to 67108864 bytes"), std::string::npos);

  // Cuts off a single blank. At exactly the limit the deletion is undone and its folder is
  // retired.
  text.resize(kJournalLimit);
  test::write_file(journal, text);
  ASSERT_TRUE(recover().ok());
  EXPECT_EQ(w.tree(), before_tree);
  EXPECT_TRUE(w.private_folders().empty());
}

TEST_F(LifecycleRecovery, AMissingAppStateLeavesTheTransaction) {
  const fs::path folder = test::leave_pending(w, Target::RootGroup);
  ASSERT_FALSE(folder.empty());
  fs::remove(w.app_state);
  auto r = recover();
  ASSERT_FALSE(r.ok());
  // The missing file is the app state, as the journal is still there below. Without that state the
  // pass cannot tell whether to undo or complete the deletion, so it does neither.
  EXPECT_EQ(r.error().code, NativeError::Code::NotFound);
  EXPECT_TRUE(fs::exists(folder / kLifecycleJournalName));
}

TEST_F(LifecycleRecovery, StopsAtTheFirstRefusedFolder) {
  const fs::path pending = test::leave_pending(w, Target::RootGroup);
  ASSERT_FALSE(pending.empty());
  test::write_file(w.app_state, test::kStateBefore);
  // Sorts before the pending one.
  const fs::path refused = unstarted("0");
  test::write_file(refused / "other", "x");
  ASSERT_FALSE(recover().ok());
  // The pending deletion was fit for recovery, but the pass ended at the refused folder instead of
  // skipping it. Once that one is gone, the next pass restores the tree.
  EXPECT_TRUE(fs::is_directory(pending / kDeletedDirectoryName));
  fs::remove_all(refused);
  ASSERT_TRUE(recover().ok());
  EXPECT_EQ(w.tree(), before_tree);
}

TEST_F(LifecycleRecovery, AFolderThatCannotBeRetiredIsReportedAndThePassSucceeds) {
  const fs::path pending = test::leave_pending(w, Target::Project);
  ASSERT_FALSE(pending.empty());
  // The app state already reflects the deletion, so recovery completes it and does not put the
  // Project back.
  test::write_file(w.app_state, test::kStateAfter);
  testing::internal::CaptureStderr();
  // Breaks the rename that retiring the folder depends on. By then the outcome is settled, so the
  // pass prints the path that remains and still returns success.
  set_fs_step_hook([](std::string_view s) { return s == "Rename without replacement" ? EIO : 0; });
  auto r = recover();
  set_fs_step_hook(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_NE(err.find("Velmar: recovered lifecycle transaction cleanup remains at " + pending.string() + "\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(w.folder(Target::Project)));
  // The deleted content is gone although the transaction folder could not be retired.
  EXPECT_FALSE(fs::exists(pending / kDeletedDirectoryName));
}

}  // namespace
}  // namespace velmar::project_layout
