/*
 * Stops Group creations at chosen steps and checks what the rollback and verification functions do
 * with the private folder and journal left behind. published() and committed() place the stop on
 * either side of the app-state write, which separates a creation to be undone from one to be
 * verified as finished. The tests then disturb the disk or the journal, call one of those
 * functions, and compare folders, entry tokens and app state with what they recorded. Tokens that
 * must come back are read before the creation starts, because creating a folder changes its
 * parent.
 */
#include "project_layout/create_rollback.hpp"

#include <gtest/gtest.h>

#include "fs/fs_step.hpp"
#include "project_layout/crash_points.hpp"
#include "project_layout/creation_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

// A Group creation stopped dead just before the named step (its first run
// after `after`), as a crash leaves it: the private folder with its journal.
struct Interrupted {
  fs::path folder;
  LifecycleTransactionJournal journal;
};

// Works in two runs: a full one on a throwaway world lists the step names, from which the number
// of the wanted step is taken, and a second one on `w` stops at that number. `w` is const, but its
// files on disk do change.
Interrupted interrupt_group_creation(const test::CreationWorld& w, bool nested, const std::string& after,
                                     const std::string& step) {
  auto body = [&] {
    auto r = w.create_group(nested);
    return r ? std::string() : r.error().text();
  };
  // Count on a copy of the world in a sibling folder, so `w` stays fresh.
  velmar::test::TempDir scratch;
  test::CreationWorld probe(scratch.path());
  // No crash point is set here, so the creation runs to its end and `whole.steps` holds the
  // complete sequence.
  auto whole = test::run_with_crash_point(std::nullopt, [&] {
    auto r = probe.create_group(nested);
    return r ? std::string() : r.error().text();
  });
  // Step numbers start at 1, which leaves 0 to mean "not found".
  std::size_t at = 0;
  bool seen = false;
  // Only a `step` that comes later than `after` counts, since the same name can occur earlier too.
  // With `after` at index 5 and `step` at indexes 2 and 8, index 2 is passed over because `seen`
  // is still false, and `at` becomes 9, which ends the loop.
  for (std::size_t i = 0; i < whole.steps.size() && !at; ++i) {
    if (whole.steps[i] == after) seen = true;
    else if (seen && whole.steps[i] == step) at = i + 1;
  }
  EXPECT_NE(at, 0u);
  EXPECT_TRUE(test::run_with_crash_point(at, body).crashed);
  // Exactly one private folder may exist, so `w` must not have been through an earlier interrupted
  // creation.
  auto folders = w.private_folders();
  EXPECT_EQ(folders.size(), 1u);
  Interrupted out{folders.at(0), {}};
  // The journal is read back from disk, so the tests work with what the creation really wrote
  // before it stopped.
  out.journal = *parse_lifecycle_journal(test::read_file(out.folder / kLifecycleJournalName));
  return out;
}

// Published, not yet committed: the app-state write had not begun.
Interrupted published(const test::CreationWorld& w, bool nested = false) {
  return interrupt_group_creation(w, nested, "Rename without replacement", "Create temporary file");
}
// Committed, not yet retired.
Interrupted committed(const test::CreationWorld& w) {
  return interrupt_group_creation(w, false, "Publish text file", "Rename without replacement");
}

class CreateRollback : public ::testing::Test {
 protected:
  velmar::test::TempDir tmp;
  test::CreationWorld w{tmp.path()};
  fs::path group() const { return w.root / "New -- Folder"; }
};

TEST_F(CreateRollback, IdentityPathsMustBeExactlyTheExpectedFolder) {
  test::make_marked(w.root / "G -- Folder", LayoutMarkerKind::Group, "g");
  // The same id in two places: "twin" must be refused below even when the expected path is one of
  // the two.
  test::make_marked(w.project / "Twin -- Folder", LayoutMarkerKind::Group, "twin");
  test::make_marked(w.root / "Twin -- Folder", LayoutMarkerKind::Group, "twin");
  // Counted although the scan rejects its placement (no Folder suffix).
  test::make_marked(w.root / "Loose", LayoutMarkerKind::Group, "loose");
  struct Case {
    const char* id;
    std::optional<fs::path> expected;
    bool ok;
  };
  // An absent expected path means that no folder may carry the id. So "none" passes without a path
  // and fails with one, while "g" passes only with the folder that really holds its marker.
  for (const auto& c : std::vector<Case>{{"g", w.root / "G -- Folder", true},
                                         {"g", std::nullopt, false},
                                         {"g", w.root / "Other -- Folder", false},
                                         {"none", std::nullopt, true},
                                         {"none", w.root / "G -- Folder", false},
                                         {"twin", w.root / "Twin -- Folder", false},
                                         {"loose", std::nullopt, false},
                                         {"loose", w.root / "Loose", true}}) {
    SCOPED_TRACE(c.id);
    auto r = verify_lifecycle_identity_paths(w.root, LayoutMarkerKind::Group, c.id, c.expected);
    EXPECT_EQ(r.ok(), c.ok);
    if (!r.ok()) {
      EXPECT_EQ(r.error().message, "Cannot organize the Project layout: the lifecycle marker identity " +
                                       std::string(c.id) + " is missing, duplicated, or at an unexpected path");
    }
  }
}

TEST_F(CreateRollback, CommittedCreationMustBeCompleteAndPlacedAsJournalled) {
  // The stop comes after the app state was published, so the new text is already on disk and the
  // created folder is at its public place.
  auto t = committed(w);
  ASSERT_EQ(test::read_file(w.app_state), test::kNewState);
  EXPECT_TRUE(verify_committed_lifecycle_create(w.root, t.folder, t.journal).ok());

  // Each call passes a changed copy of the journal or a changed disk, and gets back the message so
  // that the exact reason can be compared.
  auto refusal = [&](const LifecycleTransactionJournal& j) {
    auto r = verify_committed_lifecycle_create(w.root, t.folder, j);
    EXPECT_FALSE(r.ok());
    if (!r.ok()) {
      EXPECT_EQ(r.error().operation, "Recover Project-layout transaction");
    }
    return r.ok() ? std::string() : r.error().message;
  };
  auto deletion = t.journal;
  // Only the kind differs; the path still names the complete folder, so the refusal can come from
  // nothing but the kind.
  deletion.kind = LifecycleTransactionKind::DeleteGroup;
  EXPECT_EQ(refusal(deletion), "a deletion journal was handled as a creation");
  auto elsewhere = t.journal;
  elsewhere.path = (w.root / "Gone -- Folder").string();
  EXPECT_EQ(refusal(elsewhere), "the committed created directory is missing");
  auto misplaced = t.journal;
  // Here the folder does exist at the journalled path, but it is a Group under a name with the
  // Project suffix. The disk is renamed along with the journal, otherwise the "missing" refusal
  // would come instead.
  misplaced.path = (w.root / "New -- Project").string();
  fs::rename(group(), w.root / "New -- Project");
  EXPECT_EQ(refusal(misplaced), "the committed created directory does not match its journal placement");
  // Put the folder back, so that the staged directory made next is the only thing wrong.
  fs::rename(w.root / "New -- Project", group());

  fs::create_directory(t.folder / kStagedDirectoryName);
  EXPECT_EQ(refusal(t.journal), "a committed creation still has its private staged directory");
}

TEST_F(CreateRollback, RollbackRemovesTheFolderAndRestoresBothParentTokens) {
  // Read before the creation: these are the values the rollback has to bring back, not the ones it
  // finds.
  const auto root_token = w.token(w.root), project_token = w.token(w.project);
  auto t = published(w, true);
  ASSERT_TRUE(fs::is_directory(w.project / "New -- Folder"));
  // Shows that the creation really changed the parent's token, without which the equality at the
  // end would prove nothing.
  ASSERT_NE(w.token(w.project), project_token);
  auto r = rollback_uncommitted_lifecycle_create(w.root, w.app_state, t.folder, t.journal);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_FALSE(fs::exists(w.project / "New -- Folder"));
  EXPECT_FALSE(fs::exists(t.folder / kStagedDirectoryName));
  EXPECT_EQ(w.token(w.root), root_token);
  EXPECT_EQ(w.token(w.project), project_token);
}

// Refusals change nothing.
TEST_F(CreateRollback, RollbackRefusesWhatItCannotUndoExactly) {
  auto t = published(w);
  struct Case {
    const char* name;
    std::function<void()> disturb, undo;
    std::string expected;
  };
  // The staged directory lies in the private folder, outside the root.
  const fs::path staged = t.folder / kStagedDirectoryName;
  const std::vector<Case> cases{
      {"both folders",
       [&] { test::make_marked(staged, LayoutMarkerKind::Group, "g-new"); }, [&] { fs::remove_all(staged); },
       "both the created directory and its private staged directory exist"},
      {"app state changed", [&] { test::write_file(w.app_state, R"({"other":1})"); },
       [&] { test::write_file(w.app_state, test::kOldState); }, "The file changed outside Velmar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.disturb();
    // Taken after the disturbance, since the refusal has to keep the disturbed layout as it is.
    // The tree covers the root only, not the private folder or the app state.
    const auto tree = w.tree();
    auto r = rollback_uncommitted_lifecycle_create(w.root, w.app_state, t.folder, t.journal);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find(c.expected), std::string::npos) << r.error().text();
    EXPECT_EQ(w.tree(), tree);
    // Each case has to be undone, because all of them share one interrupted creation.
    c.undo();
  }
  // With the disturbances gone the same journal still rolls back, so the refusals used up nothing
  // that recovery needs.
  EXPECT_TRUE(rollback_uncommitted_lifecycle_create(w.root, w.app_state, t.folder, t.journal).ok());
}

// A creation folder that received the user's file before the rollback stays
// in the layout with it, without its marker, wherever the rollback found it;
// running the rollback again changes nothing.
TEST_F(CreateRollback, RollbackKeepsAFolderThatReceivedTheUsersFiles) {
  struct Case {
    const char* name;
    bool staged;  // the rollback had already moved it back
  };
  const Case cases[] = {{"in place", false}, {"moved back", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    velmar::test::TempDir other;
    test::CreationWorld v(other.path());
    auto t = published(v);
    const fs::path created = v.root / "New -- Folder", staged = t.folder / kStagedDirectoryName;
    fs::path holder = created;
    // The assignment inside the call also points `holder` at the staged path, so the user's file
    // lands in the folder wherever it now is.
    if (c.staged) fs::rename(created, holder = staged);
    test::write_file(holder / "saved.md", "# saved meanwhile\n");

    // The second pass meets a folder already back in place without its marker, and must still name
    // it as kept.
    for (int pass = 0; pass < 2; ++pass) {
      auto r = rollback_uncommitted_lifecycle_create(v.root, v.app_state, t.folder, t.journal);
      ASSERT_TRUE(r.ok()) << r.error().text();
      ASSERT_TRUE(r->has_value());
      // The outer dereference opens the Result, the inner one the optional path of the kept
      // folder.
      EXPECT_EQ(**r, created);
    }
    EXPECT_EQ(test::read_file(created / "saved.md"), "# saved meanwhile\n");
    // Without the marker the kept folder is an ordinary one and no longer carries the id of the
    // creation that was undone.
    EXPECT_FALSE(fs::exists(created / ".velmar-group.json"));
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(test::read_file(v.app_state), test::kOldState);
  }
}

// A folder someone else made at the new folder's place, while the creation
// was not published there or after the rollback took it away, is not the
// creation's: the rollback leaves it exactly as it is and settles.
TEST_F(CreateRollback, RollbackLeavesAFolderSomeoneElseMadeAtItsPlace) {
  struct Case {
    const char* name;
    bool staged;  // the creation's own folder is still staged
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"empty, staged still", true, [](const fs::path& p) { fs::create_directory(p); }},
      {"with a note, staged still", true,
       [](const fs::path& p) { fs::create_directory(p); test::write_file(p / "theirs.md", "theirs"); }},
      {"another Folder's marker, staged still", true,
       [](const fs::path& p) { test::make_marked(p, LayoutMarkerKind::Group, "theirs"); }},
      {"empty, staged already removed", false, [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    velmar::test::TempDir other;
    test::CreationWorld v(other.path());
    auto t = published(v);
    const fs::path created = v.root / "New -- Folder", staged = t.folder / kStagedDirectoryName;
    // Moving the folder back by hand frees the public place for the newcomer; removing it as well
    // gives the state after a rollback that had already deleted it.
    fs::rename(created, staged);
    if (!c.staged) fs::remove_all(staged);
    c.make(created);
    // Recorded with the newcomer in place, so any change to it by either run shows up as a
    // difference.
    const auto made = v.tree();
    auto r = rollback_uncommitted_lifecycle_create(v.root, v.app_state, t.folder, t.journal);
    ASSERT_TRUE(r.ok()) << r.error().text();
    // No kept folder is reported, because the one at the public path did not come from this
    // creation.
    EXPECT_FALSE(r->has_value());
    // Run again, a folder with a note looks like one an earlier run kept,
    // and may be told as such; either way nothing changes.
    auto again = rollback_uncommitted_lifecycle_create(v.root, v.app_state, t.folder, t.journal);
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_EQ(v.tree(), made);
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(test::read_file(v.app_state), test::kOldState);
  }
}

// The two flushes after the folder is moved back only print when they fail.
TEST_F(CreateRollback, FlushesAfterTheMoveBackOnlyPrintWhenTheyFail) {
  const auto root_token = w.token(w.root);
  auto t = published(w);
  // Capturing starts after the interrupted creation, so the text holds only what the rollback
  // prints.
  testing::internal::CaptureStderr();
  bool moved = false;
  // A nonzero result makes the named step fail with that error. Syncs before the rename pass, and
  // those after it fail with EIO, so only the flushes following the move back are hit.
  set_fs_step_hook([&](std::string_view step) {
    if (step == "Rename without replacement") moved = true;
    return moved && step == "Sync directory" ? EIO : 0;
  });
  auto r = rollback_uncommitted_lifecycle_create(w.root, w.app_state, t.folder, t.journal);
  // The hook refers to the local `moved`, so it is taken out before an ASSERT can leave the test.
  set_fs_step_hook(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error().text();
  for (const char* label : {"Rollback created layout directory", "Preserve created layout rollback"})
    EXPECT_NE(err.find("Velmar: " + std::string(label) + " committed, but its parent directory could not be synced: "),
              std::string::npos)
        << err;
  EXPECT_FALSE(fs::exists(group()));
  EXPECT_EQ(w.token(w.root), root_token);
}

// After a partial run: folder already moved back, or already removed.
TEST_F(CreateRollback, RollbackCarriesOnAfterAPartialRun) {
  for (bool removed : {false, true}) {
    SCOPED_TRACE(removed);
    velmar::test::TempDir other;
    test::CreationWorld v(other.path());
    // The creation and the manual rename below both touch the root, so its token must be read
    // before either.
    const auto root_token = v.token(v.root);
    auto t = published(v);
    fs::rename(v.root / "New -- Folder", t.folder / kStagedDirectoryName);
    // With the staged folder gone too, there is nothing left to move or delete, yet the rollback
    // must still succeed and restore the root's token.
    if (removed) fs::remove_all(t.folder / kStagedDirectoryName);
    auto r = rollback_uncommitted_lifecycle_create(v.root, v.app_state, t.folder, t.journal);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_FALSE(fs::exists(t.folder / kStagedDirectoryName));
    EXPECT_EQ(v.token(v.root), root_token);
  }
}

}  // namespace
}  // namespace velmar::project_layout
