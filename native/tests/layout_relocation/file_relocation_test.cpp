// A Markdown file's move as the page meets it: what travels with it, where
// its rewritten documents are reported, and each way a move that failed
// after its journal ends (rolled back, finished, left for recovery) with
// the words that say which.
#include "layout_relocation/file_relocation.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "fs/fs_step.hpp"
#include "layout_relocation/relocation_fixture.hpp"
#include "project_layout/recovery_gate.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
using Owner = FileDestinationOwner;

// The members build on one another in declaration order: the gate needs the temporary folder's
// path, and the world lives in the gate's runs folder. Reordering them would use a member before
// it is constructed.
class FileRelocation : public ::testing::Test {
 protected:
  velmar::test::TempDir tmp;
  project_layout::test::RecoveryGate gate{tmp.path()};
  test::RelocationWorld w{gate.runs()};

  // The root document and its resource folder into the Group.
  FileRelocationRequest into_group() const {
    return w.file_move(w.root / "root.md", w.group / "root.md", {Owner::Kind::Group, "g"});
  }
  // Runs `r` with `hook` on every file-system step.
  Result<RelocateFileWithAppStateReceipt, NativeError> run(const FileRelocationRequest& r,
                                                           std::function<int(std::string_view)> hook) {
    // The hook sees each step's name and answers 0 to let it run or an errno value to make it
    // fail. It is cleared straight after the move, so a recovery pass later in the test runs
    // without injected failures.
    set_fs_step_hook(std::move(hook));
    auto moved = relocate_file_with_app_state_v1(r);
    set_fs_step_hook({});
    return moved;
  }
  // The private folders that still hold a published journal, which is what a move left for
  // recovery looks like on disk.
  std::vector<fs::path> journals() const {
    std::vector<fs::path> out;
    for (const auto& f : w.private_folders())
      if (fs::exists(f / kLayoutJournalName)) out.push_back(f);
    return out;
  }
};

TEST_F(FileRelocation, APlainFolderNamedLikeTheDocumentStaysWhereItIs) {
  // Without its marker the folder beside g.md is the user's, not g.md's.
  fs::create_directories(w.group / "g");
  test::write_file(w.group / "g/theirs.txt", "theirs");
  // The empty owner goes with a destination directly in the root, which belongs to no Group.
  auto moved = relocate_file_with_app_state_v1(w.file_move(w.group / "g.md", w.root / "g.md", {}));
  ASSERT_TRUE(moved.ok()) << moved.error().text();
  EXPECT_EQ(test::read_file(w.root / "g.md"), "# in the group\n");
  EXPECT_EQ(test::read_file(w.group / "g/theirs.txt"), "theirs");
  EXPECT_FALSE(fs::exists(w.root / "g"));
}

// Whatever sits at the resource folder's destination must stop the move before it changes
// anything. The dangling link matters because a check that follows links would report that place
// as free.
TEST_F(FileRelocation, AResourceFolderPlaceTakenByAnythingRefusesTheMove) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> take;
  };
  const std::vector<Case> cases{
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a file", [](const fs::path& p) { test::write_file(p, "x"); }},
      {"a link", [&](const fs::path& p) { fs::create_directory_symlink(w.plain, p); }},
      {"a dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
  };
  for (const auto& c : cases) {
    const fs::path place = w.group / "root";
    c.take(place);
    // Taken after the blocker is made, so the comparison below also proves that the blocker itself
    // was left alone.
    const auto tree = w.tree();
    auto moved = relocate_file_with_app_state_v1(into_group());
    ASSERT_FALSE(moved.ok()) << c.name;
    EXPECT_EQ(moved.error().text(), "Cannot organize the Project layout: the destination already contains a resource "
                                    "folder")
        << c.name;
    EXPECT_EQ(w.tree(), tree) << c.name;
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{}) << c.name;
    // Frees the place for the next case. For a link this removes the link and not w.plain behind
    // it.
    fs::remove(place);
  }
}

TEST_F(FileRelocation, RewrittenDocumentsAreReportedWhereTheyAreNow) {
  // One inside the moved resource folder, two beside the destination: the
  // two change the destination folder's time, which the move puts back.
  test::write_file(w.root / "root/sub.md", "# inside the resources\n");
  test::write_file(w.group / "other.md", "# other\n");
  auto r = into_group();
  // The receipt is read by index below, so this order matters. Each document is named by its path
  // before the move, even the one inside the resource folder that is about to travel.
  r.document_writes = {w.rewrite(w.root / "root/sub.md", "# sub, moved\n"), w.rewrite(w.group / "g.md", "# g\n"),
                       w.rewrite(w.group / "other.md", "# other, too\n")};
  auto moved = relocate_file_with_app_state_v1(r);
  ASSERT_TRUE(moved.ok()) << moved.error().text();
  const Json json = to_json(*moved);
  // Only the document inside the resource folder changes place: root/sub.md under the root ends as
  // root/sub.md under the Group, and the receipt gives both paths.
  EXPECT_EQ(json["documentWrites"][0]["originalPath"], (w.root / "root/sub.md").string());
  EXPECT_EQ(json["documentWrites"][0]["finalPath"], (w.group / "root/sub.md").string());
  EXPECT_EQ(json["documentWrites"][0]["revision"], revision_for_bytes("# sub, moved\n"));
  EXPECT_EQ(json["documentWrites"][1]["finalPath"], (w.group / "g.md").string());
  EXPECT_EQ(json["documentWrites"][2]["finalPath"], (w.group / "other.md").string());
  EXPECT_EQ(test::read_file(w.group / "root/sub.md"), "# sub, moved\n");
  EXPECT_EQ(test::read_file(w.group / "other.md"), "# other, too\n");
  // The token is computed from the root as it stands now, so the receipt must describe the root
  // after the move and not before it.
  EXPECT_EQ(json["rootEntryToken"], w.token(w.root));
  EXPECT_EQ(json["appStateRevision"], revision_for_bytes(test::kNewState));
}

TEST_F(FileRelocation, AFolderTheCleanupCannotRemoveIsNamedInTheReceipt) {
  // Failing the removal of the private folder must not fail the move, because the app state has
  // been committed by then.
  auto moved = run(into_group(), [](std::string_view s) { return s == "Remove private transaction folder" ? EACCES : 0; });
  ASSERT_TRUE(moved.ok()) << moved.error().text();
  const auto folders = w.private_folders();
  ASSERT_EQ(folders.size(), 1u);
  // The leftover carries the cleanup prefix, which marks it as something to delete rather than a
  // move to settle.
  EXPECT_TRUE(folders[0].filename().string().starts_with(project_layout::layout_cleanup_prefix(w.root)));
  EXPECT_EQ(to_json(*moved)["cleanupPendingPath"], folders[0].string());
  EXPECT_EQ(test::read_file(w.app_state), test::kNewState);
  // The next pass removes it.
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
}

// The commit failing (or found done by someone else), and what follows: the
// app state's revision then decides.
TEST_F(FileRelocation, AMoveThatFailsAfterItsJournalSaysHowItEnded) {
  const std::string eio = "Write temporary file failed for ";
  // RolledBack and Finished leave no journal behind. RollbackFailed and Ambiguous keep exactly
  // one, and a later recovery pass must settle it.
  enum class End { RolledBack, RollbackFailed, Ambiguous, Finished };
  struct Case {
    const char* name;
    // Acts at the commit's temporary write (the first of the move); answers
    // the error to inject there.
    std::function<int(const test::RelocationWorld&)> at_commit;
    End end;
    // The expected start and end of the error message. The end is empty for a failed rollback,
    // whose message closes with a path known only at run time, and both are empty for a move that
    // succeeds.
    std::string starts, ends;
  };
  const std::vector<Case> cases{
      {"commit fails", [](const auto&) { return EIO; }, End::RolledBack, eio,
       "Input/output error (os error 5). The file, document writes, and app state were rolled back"},
      {"rollback fails too", [](const auto&) { return EIO; }, End::RollbackFailed, eio, ""},
      {"another app state written meanwhile",
       [](const test::RelocationWorld& w) {
         // Answering 0 injects no error: the commit fails because the app state is no longer the
         // one it expected, and the third content matches neither the old state nor the new one.
         test::write_file(w.app_state, R"({"layout":"third"})");
         return 0;
       },
       End::Ambiguous, "The file changed outside Velmar: ",
       ". App state is ambiguous, so the files and private recovery artifact were left untouched"},
      {"the same new app state written meanwhile",
       [](const test::RelocationWorld& w) {
         // The file already holds what the commit would have written, so the move counts as
         // committed although this process did not write it.
         test::write_file(w.app_state, test::kNewState);
         return 0;
       },
       End::Finished, "", ""},
  };
  int at = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a world of its own, in folders 1 to 4, because the cases end in different
    // states.
    test::RelocationWorld world(gate.runs() / std::to_string(++at));
    const auto before = world.tree();
    const auto root_token = world.token(world.root);
    auto r = world.file_move(world.root / "root.md", world.group / "root.md", {Owner::Kind::Group, "g"});
    // The document being moved is also rewritten, so a rollback has to restore its old bytes as
    // well as its place.
    r.document_writes = {world.rewrite(world.root / "root.md", "# root, moved\n")};
    bool committing = false, renamed_back = false;
    set_fs_step_hook([&](std::string_view step) {
      // Only the first such write is the commit. The flag lets later temporary writes through, so
      // whatever follows the failure is not hit by the same error.
      if (step == "Write temporary file" && !committing) {
        committing = true;
        return c.at_commit(world);
      }
      // The forward renames are over once the commit has begun, so the first rename seen here
      // belongs to the rollback. Failing it once is enough to leave the move half undone.
      if (committing && c.end == End::RollbackFailed && step == "Rename without replacement" && !renamed_back) {
        renamed_back = true;
        return EIO;
      }
      return 0;
    });
    auto moved = relocate_file_with_app_state_v1(r);
    set_fs_step_hook({});
    // Without this a renamed step would let the case pass through without ever injecting its
    // failure.
    ASSERT_TRUE(committing);
    std::vector<fs::path> kept;
    // The same search as journals(), which looks only at the fixture's own world.
    for (const auto& f : world.private_folders())
      if (fs::exists(f / kLayoutJournalName)) kept.push_back(f);
    if (c.end == End::Finished) {
      // The move stands and is answered as done.
      ASSERT_TRUE(moved.ok()) << moved.error().text();
      EXPECT_EQ(to_json(*moved)["newPath"], (world.group / "root.md").string());
      EXPECT_EQ(test::read_file(world.group / "root.md"), "# root, moved\n");
      EXPECT_TRUE(fs::is_directory(world.group / "root"));
      EXPECT_EQ(world.private_folders(), std::vector<fs::path>{});
      continue;
    }
    ASSERT_FALSE(moved.ok());
    const NativeError& e = moved.error();
    EXPECT_EQ(e.code, NativeError::Code::IoError);
    EXPECT_EQ(e.operation, "Relocate Markdown file transaction");
    EXPECT_TRUE(e.message.starts_with(c.starts)) << e.message;
    if (c.end == End::RolledBack) {
      EXPECT_TRUE(e.message.ends_with(c.ends)) << e.message;
      // Nothing is left on disk to look at, so the error names no path. The cases that keep a
      // journal name its folder.
      EXPECT_EQ(e.io_path, std::nullopt);
      EXPECT_EQ(kept, std::vector<fs::path>{});
      EXPECT_EQ(world.tree(), before);
      EXPECT_EQ(world.token(world.root), root_token);
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(e.io_path, kept[0].string());
    if (c.end == End::RollbackFailed) {
      // The message keeps both causes in order: the commit's error first, then the rollback's,
      // then where the recovery files are.
      EXPECT_NE(e.message.find(". Rollback also failed: Rename without replacement failed for "), std::string::npos)
          << e.message;
      EXPECT_TRUE(e.message.ends_with(". Private recovery files remain at " + kept[0].string())) << e.message;
    } else {
      EXPECT_TRUE(e.message.ends_with(c.ends)) << e.message;
      // Touched nothing: the file is still at its destination.
      EXPECT_EQ(test::read_file(world.group / "root.md"), "# root, moved\n");
      // Putting the old state back removes the ambiguity: the pass now reads the move as
      // uncommitted and undoes it. After a failed rollback the app state is still the old one, so
      // that case needs no such help.
      test::write_file(world.app_state, test::kOldState);
    }
    // The next pass settles what was left to the state before.
    EXPECT_EQ(gate.recover(world.root, world.app_state), "");
    EXPECT_EQ(world.tree(), before);
    EXPECT_EQ(world.token(world.root), root_token);
    EXPECT_EQ(world.private_folders(), std::vector<fs::path>{});
  }
}

TEST_F(FileRelocation, AnEntryTheUserMakesAtTheDestinationJustBeforeTheMoveIsLeftAndTheMoveRolledBack) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases{
      {"a file", [](const fs::path& p) { test::write_file(p, "# theirs\n"); }},
      {"a folder",
       [](const fs::path& p) {
         fs::create_directory(p);
         test::write_file(p / "theirs.txt", "theirs");
       }},
  };
  int at = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RelocationWorld world(gate.runs() / ("made-" + std::to_string(++at)));
    const fs::path destination = world.root / "g.md";
    const auto before = world.tree();
    int renames = 0;
    // The journal's own rename comes first; the document's is the second.
    set_fs_step_hook([&](std::string_view step) {
      // The entry appears after the move's earlier checks and just before the document's rename,
      // so only a rename that refuses to replace can protect it. The hook still answers 0, which
      // leaves the failure to the file system. Testing for exactly 2 keeps later renames from
      // making the entry again.
      if (step == "Rename without replacement" && ++renames == 2) c.make(destination);
      return 0;
    });
    auto moved = relocate_file_with_app_state_v1(world.file_move(world.group / "g.md", destination, {}));
    set_fs_step_hook({});
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().operation, "Relocate Markdown file transaction");
    EXPECT_TRUE(moved.error().message.starts_with("A file already exists at: " + destination.string()))
        << moved.error().message;
    EXPECT_TRUE(moved.error().message.ends_with(". The file, document writes, and app state were rolled back"))
        << moved.error().message;
    // Everything as before, with the user's entry where they made it.
    auto now = world.tree();
    // Drops the user's entry, "g.md" and anything under "g.md/", before comparing. The moved
    // document has a key beneath its Group's folder, so it stays in the comparison. Erasing yields
    // the next iterator, so the loop steps forward itself only for keys it keeps.
    for (auto it = now.begin(); it != now.end();)
      it = it->first == "g.md" || it->first.starts_with("g.md/") ? now.erase(it) : std::next(it);
    EXPECT_EQ(now, before);
    EXPECT_EQ(test::read_file(world.group / "g.md"), "# in the group\n");
    EXPECT_EQ(world.private_folders(), std::vector<fs::path>{});
    EXPECT_EQ(test::read_file(world.app_state), test::kOldState);
    // A finished rollback leaves the pass nothing to settle, so the root is not blocked by the
    // user's entry.
    EXPECT_EQ(gate.recover(world.root, world.app_state), "");
  }
}

// When the app state cannot be read, there is no telling whether the move was committed, so
// neither rolling back nor finishing would be justified.
TEST_F(FileRelocation, AnAppStateThatCannotBeReadAfterAFailureKeepsBothCausesAndTouchesNothing) {
  bool committing = false;
  auto moved = run(into_group(), [&](std::string_view step) {
    if (step != "Write temporary file" || committing) return 0;
    committing = true;
    // A folder in the file's place makes both the commit and the later read of the app state fail,
    // with no injected error.
    fs::remove(w.app_state);
    fs::create_directory(w.app_state);
    return 0;
  });
  ASSERT_FALSE(moved.ok());
  const auto kept = journals();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(moved.error().operation, "Relocate Markdown file transaction");
  EXPECT_EQ(moved.error().io_path, kept[0].string());
  // The read error stands in the parentheses, after the failure that came first.
  EXPECT_NE(moved.error().message.find(". App state could not be read ("), std::string::npos) << moved.error().message;
  EXPECT_TRUE(moved.error().message.ends_with("), so the files and private recovery artifact were left untouched"))
      << moved.error().message;
  // The document is still at its destination, which shows that no rollback was tried.
  EXPECT_TRUE(fs::exists(w.group / "root.md"));
  fs::remove(w.app_state);
  // With the old state readable again, the kept journal is enough for the pass to bring back both
  // the document and its resource folder.
  test::write_file(w.app_state, test::kOldState);
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_TRUE(fs::exists(w.root / "root.md"));
  EXPECT_TRUE(fs::is_directory(w.root / "root"));
}

}  // namespace
}  // namespace velmar::layout_relocation
