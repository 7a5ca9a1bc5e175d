// What each move and adoption refuses before it changes anything, what its
// receipt says, and the undo when the commit itself is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/fs_step.hpp"

#include "fs/path_syntax.hpp"
#include "layout_relocation/file_destination.hpp"
#include "layout_relocation/relocation_fixture.hpp"
#include "layout_relocation/rename_verified.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/parent_metadata.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
using Owner = FileDestinationOwner;
using test::Move;

// Gives each test a temporary folder and library of its own, so files, links and tokens from one
// test never reach the next. Tests that install a step hook must clear it themselves, because
// nothing in this class does.
class RelocationRules : public ::testing::Test {
 protected:
  // Declared before the world because members are built in declaration order and the world's
  // initializer already needs this path. Destruction runs the other way, so the folder outlives
  // the world.
  velmar::test::TempDir tmp;
  test::RelocationWorld w{tmp.path()};

  // Nothing changed and nothing private left.
  void expect_untouched(const std::map<std::string, std::string>& tree, const std::string& what) {
    // The caller takes the tree before the refused call and passes it in. All three checks are
    // EXPECT, so one failure still shows the state of the other two, and the label tells which
    // table row was running.
    EXPECT_EQ(w.tree(), tree) << what;
    EXPECT_EQ(test::read_file(w.app_state), test::kOldState) << what;
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{}) << what;
  }

  // The Folder "g" moved into the Project "a", with the tokens it sees now.
  DirectoryRelocationRequest group_into_project() const {
    // The tokens are read when this is called, so a test has to finish arranging the Group and the
    // Project first. Adding an entry to either afterwards changes its time and makes the request
    // stale.
    auto r = w.directory_move("g");
    r.expected_entry_token = w.token(w.group);
    r.project_id = "a";
    r.expected_parent_path = w.project.string();
    r.expected_parent_entry_token = w.token(w.project);
    return r;
  }
};

// Calls the decision directly, with no files involved. No arguments means the root, one identity
// means that owner, and a direction is accepted only when both identities are absent.
TEST(FileDestinationOwnerRule, DecidesFromTheThreeOptionalArguments) {
  using K = Owner::Kind;
  const std::optional<std::string> g = "g", p = "p", none;
  const auto archive = std::optional(ArchiveDirection::Archive), unarchive = std::optional(ArchiveDirection::Unarchive);
  // A row expects either a kind or a refusal: an empty kind means the decision must fail with the
  // given text, and a filled kind leaves the refusal text unread.
  struct Case {
    std::optional<std::string> group, project;
    std::optional<ArchiveDirection> direction;
    std::optional<K> kind;
    const char* refusal;
  };
  // The last three rows are the conflicts. A Group with a Project is refused without any
  // direction, and a direction is refused with either identity, for example Group "g" with
  // Archive.
  const std::vector<Case> cases{
      {none, none, std::nullopt, K::Root, ""},
      {none, none, archive, K::Archive, ""},
      {none, none, unarchive, K::Unarchive, ""},
      {g, none, std::nullopt, K::Group, ""},
      {none, p, std::nullopt, K::Project, ""},
      {g, p, std::nullopt, std::nullopt, "a file destination cannot name both a Group and a Project identity"},
      {g, none, archive, std::nullopt, "an archive relocation cannot name a Group or Project identity"},
      {none, p, unarchive, std::nullopt, "an archive relocation cannot name a Group or Project identity"},
  };
  // The rows have no names, so the index is streamed into each failure to tell which one broke.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    auto owner = Owner::decide(c.group, c.project, c.direction);
    // The ASSERT on the result comes before its value or error is read, since only one of the two
    // is there to be read.
    if (c.kind) {
      ASSERT_TRUE(owner.ok()) << i;
      EXPECT_EQ(owner->kind, *c.kind) << i;
    } else {
      ASSERT_FALSE(owner.ok()) << i;
      // Compares the whole message including the common prefix, so a change of wording in either
      // part fails here.
      EXPECT_EQ(owner.error().message, std::string("Cannot organize the Project layout: ") + c.refusal) << i;
    }
  }
}

// The folder name is matched exactly, while the document extension is matched without regard to
// case. The two rules differ, so neither can be reused for the other.
TEST(ArchivedFolderRule, IsExactlyNamedAndStrictlyBeneathTheRoot) {
  const fs::path root = "/v/Archived";
  EXPECT_TRUE(is_archive_folder(root, "/v/Archived/A -- Project/Archived"));
  // An Archived folder directly inside the archive root counts, although its name equals the
  // root's own.
  EXPECT_TRUE(is_archive_folder(root, "/v/Archived/Archived"));
  // The root bears the right name but is not beneath itself, so a check of the last path component
  // alone would wrongly accept it.
  EXPECT_FALSE(is_archive_folder(root, root));
  EXPECT_FALSE(is_archive_folder(root, "/v/Archived/archived"));
  // The name is right here and the place is wrong: a sibling of the root is not beneath it.
  EXPECT_FALSE(is_archive_folder(root, "/v/Other/Archived"));
  EXPECT_TRUE(is_relocatable_document_path("/v/a.MD"));
  // The second accepted extension, again in mixed case. Both ".MD" and ".MdLock" pass, and ".txt"
  // does not.
  EXPECT_TRUE(is_relocatable_document_path("/v/a.MdLock"));
  EXPECT_FALSE(is_relocatable_document_path("/v/a.txt"));
}

TEST_F(RelocationRules, RenameNeverReplacesAnything) {
  // The same path, however written, touches nothing.
  EXPECT_TRUE(rename_verified(w.group, fs::path(w.root.string() + "/./G -- Folder")).ok());
  // An empty folder is the sharpest case, because a plain POSIX rename of a folder onto an empty
  // folder succeeds and replaces it.
  fs::create_directory(w.root / "Taken");
  // The link leads to an existing folder. The link itself occupies the name, so the answer must be
  // AlreadyExists and the Group must not land inside the folder it leads to.
  fs::create_symlink(w.plain, w.root / "Link");
  for (const char* taken : {"Taken", "root.md", "Link"}) {
    auto moved = rename_verified(w.group, w.root / taken);
    ASSERT_FALSE(moved.ok()) << taken;
    EXPECT_EQ(moved.error().code, NativeError::Code::AlreadyExists) << taken;
    // The marker is still in the Group at its old path, which shows that the refused rename did
    // not move the source. The next round depends on that, since it uses the same source again.
    EXPECT_TRUE(fs::exists(w.group / ".velmar-group.json")) << taken;
  }
}

TEST_F(RelocationRules, ASourceIsRevalidatedAgainstTheTimeItsParentRecordsKept) {
  // Identity, token and rollback record are all captured while the folder is untouched. They
  // describe one and the same state, which the later steps move away from and return to.
  const auto identity = project_layout::capture_directory_entry_identity(w.group).value();
  const std::string before = w.token(w.group);
  const auto records = project_layout::capture_parent_rollback_metadata({w.group}).value();
  // Changes the modification time and nothing else, which is enough to change the folder's token.
  // The contents and the identity stay as captured.
  auto touch = [&](std::int64_t seconds) {
    // The first entry is the access time, left alone by UTIME_OMIT, and the second is the
    // modification time in whole seconds with zero nanoseconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, w.group.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  // Keeps every argument fixed except the rollback records, so the differing answers below come
  // from the records and the folder's current time.
  auto revalidate = [&](const std::vector<project_layout::DirectoryRollbackMetadata>& with) {
    return revalidate_relocation_source(w.group, before, identity, LayoutMarkerKind::Group, "g", with);
  };
  // With the time unchanged the token still matches, so no record is needed.
  EXPECT_TRUE(revalidate({}).ok());

  // A document published inside the folder moved its time: the recorded
  // time goes back exactly and the token holds again.
  touch(1600000000);
  // Revalidation is not a pure check: with a matching record it writes the recorded time back to
  // the folder. The next line relies on that to find the old token again.
  ASSERT_TRUE(revalidate(records).ok());
  EXPECT_EQ(w.token(w.group), before);

  // Without a record for it, the change is someone else's.
  touch(1600000000);
  // Taken after the touch, because the conflict has to report the token the folder has now and not
  // the one the caller expected.
  const std::string changed = w.token(w.group);
  auto conflict = revalidate({});
  ASSERT_FALSE(conflict.ok());
  EXPECT_EQ(conflict.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(conflict.error().current_revision, changed);

  // A record for the right folder that lacks its seconds. The folder still carries the touched
  // time here, since the conflict above restored nothing.
  auto timeless = records;
  timeless.front().modified_seconds.reset();
  auto refused = revalidate(timeless);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text().find("the relocation source has no restorable modification time"),
            std::string::npos)
      << refused.error().text();
  // The refusal must leave the changed time in place, so the token equals the one read before both
  // refused calls.
  EXPECT_EQ(w.token(w.group), changed);
}

// Each row breaks one rule and names the exact error text, so the table also pins which check
// answers when a request could fail more than one.
TEST_F(RelocationRules, FileMovesRefuseBeforeAnythingChanges) {
  // Differs from the real archive name only in its first letter. It exists on disk so that the
  // archive row below fails on the name and not on a missing folder.
  fs::create_directories(w.root / "archived");
  test::write_file(w.root / "notes.txt", "text");
  // A document's resource folder sits beside it under the same stem, so root.md owns "root". This
  // folder takes that place in the Project while the name root.md itself stays free there.
  fs::create_directories(w.project / "root");
  // Turns an unexpected success into the word "moved", so such a row fails as a plain text
  // mismatch instead of reading an error that is not there.
  auto refusal = [&](FileRelocationRequest r) {
    auto moved = relocate_file_with_app_state_v1(r);
    return moved ? std::string("moved") : moved.error().text();
  };
  const std::string prefix = "Cannot organize the Project layout: ";
  // The Folder's note moved to the root, with one thing about the request changed.
  auto to_root_with = [&](std::function<void(FileRelocationRequest&)> change) {
    // The edit is captured by copy because the returned function runs long after this parameter is
    // gone. The request is valid until the edit runs, so the edit is the one thing wrong with it.
    return [&, change] {
      auto r = w.file_move(w.group / "g.md", w.root / "g.md", {});
      change(r);
      return r;
    };
  };
  struct Case {
    const char* name;
    // A function rather than a finished request, so the request and its tokens are built when the
    // row runs and not while the table is being filled.
    std::function<FileRelocationRequest()> request;
    std::string error;
  };
  // A stale value is reported with the path it was claimed for. When the expected parent is set to
  // the plain folder while the destination stays at the root, the conflict names the plain folder.
  const std::vector<Case> cases{
      {"not Markdown",
       [&] { return w.file_move(w.root / "notes.txt", w.group / "notes.txt", {Owner::Kind::Group, "g"}); },
       prefix + "file relocation path " + (w.root / "notes.txt").string() + " must be Markdown beneath the exact Velmar root"},
      {"outside the root",
       [&] {
         // Built for a real file in the root and only then pointed elsewhere, so the rest of the
         // request stays in order and the source path is what gets refused.
         auto r = w.file_move(w.root / "root.md", w.group / "x.md", {Owner::Kind::Group, "g"});
         r.source_path = (w.base / "outside.md").string();
         return r;
       },
       "Transactional file relocation supports only files already beneath this exact Velmar root; " +
           (w.base / "outside.md").string() + " was left untouched"},
      {"archive into a folder that only looks Archived",
       [&] { return w.file_move(w.root / "root.md", w.root / "archived/root.md", {Owner::Kind::Archive, ""}); },
       prefix + "an archive destination must be an Archived folder beneath the root"},
      {"unarchive from outside an Archived folder",
       [&] { return w.file_move(w.group / "g.md", w.root / "g.md", {Owner::Kind::Unarchive, ""}); },
       prefix + "an unarchive source must be inside an Archived folder beneath the root"},
      {"nested destination without its owner",
       [&] { return w.file_move(w.root / "root.md", w.group / "root.md", {}); },
       prefix + "a nested file destination requires its exact Group or Project identity"},
      {"Group named at the root",
       [&] { return w.file_move(w.group / "g.md", w.root / "g.md", {Owner::Kind::Group, "g"}); },
       prefix + "a root-level file destination cannot name a Group identity"},
      {"destination taken",
       to_root_with([&](FileRelocationRequest& r) { r.destination_path = (w.root / "root.md").string(); }),
       "A file already exists at: " + (w.root / "root.md").string()},
      {"resource folder place taken",
       [&] { return w.file_move(w.root / "root.md", w.project / "root.md", {Owner::Kind::Project, "a"}); },
       prefix + "the destination already contains a resource folder"},
      {"source and destination equal",
       to_root_with([&](FileRelocationRequest& r) { r.destination_path = r.source_path; }),
       prefix + "a file relocation source and destination must differ"},
      {"stale source token",
       to_root_with([&](FileRelocationRequest& r) { r.expected_entry_token = std::string(64, '0'); }),
       "The file changed outside Velmar: " + (w.group / "g.md").string()},
      {"an empty token",
       to_root_with([&](FileRelocationRequest& r) { r.expected_destination_parent_entry_token.clear(); }),
       prefix + "root, file, and app-state revisions are required for file relocation"},
      {"an app state that is not an object",
       to_root_with([&](FileRelocationRequest& r) { r.app_state_text = "[]"; }),
       prefix + "the new app state must be a JSON object"},
      {"an app state that does not change",
       to_root_with([&](FileRelocationRequest& r) { r.app_state_text = test::kOldState; }),
       prefix + "the prepared app state must differ from the expected app-state revision"},
      {"stale root token",
       to_root_with([&](FileRelocationRequest& r) { r.expected_root_entry_token = std::string(64, '0'); }),
       "The file changed outside Velmar: " + w.root.string()},
      {"stale app state",
       to_root_with([&](FileRelocationRequest& r) { r.expected_app_state_revision = std::string(64, '0'); }),
       "The file changed outside Velmar: " + w.app_state.string()},
      {"another parent than the destination's",
       to_root_with([&](FileRelocationRequest& r) { r.expected_destination_parent_path = w.plain.string(); }),
       "The file changed outside Velmar: " + w.plain.string()},
      {"stale destination parent token",
       to_root_with([&](FileRelocationRequest& r) { r.expected_destination_parent_entry_token = std::string(64, '0'); }),
       "The file changed outside Velmar: " + w.root.string()},
      {"a Project destination below the Project's top",
       [&] { return w.file_move(w.root / "root.md", w.inner / "root.md", {Owner::Kind::Project, "a"}); },
       prefix + "a Project file destination must be the top level of a Project folder"},
      {"a Group destination with another identity",
       [&] { return w.file_move(w.root / "root.md", w.group / "root.md", {Owner::Kind::Group, "gi"}); },
       "The layout marker at " + w.group.string() + " does not match the requested Group identity"},
  };
  // One snapshot serves the whole table, because every refused row must leave exactly this tree
  // for the next one.
  const auto tree = w.tree();
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.request()), c.error) << c.name;
    expect_untouched(tree, c.name);
  }
}

TEST_F(RelocationRules, AFileMovesWithItsResourceFolderAndRewrittenSelf) {
  auto r = w.file_move(w.root / "root.md", w.group / "root.md", {Owner::Kind::Group, "g"});
  // Both writes name documents where they lie before the move. The first is the moving document
  // itself, and the second already sits in the receiving Folder and stays there.
  r.document_writes = {w.rewrite(w.root / "root.md", "# moved\n"), w.rewrite(w.group / "g.md", "# g, too\n")};
  auto receipt = relocate_file_with_app_state_v1(r);
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  EXPECT_EQ(test::read_file(w.group / "root.md"), "# moved\n");
  // The picture was not mentioned in the request. It arrives because the resource folder travels
  // with its document.
  EXPECT_EQ(test::read_file(w.group / "root/picture.png"), "png bytes");
  EXPECT_FALSE(fs::exists(w.root / "root"));
  const Json json = to_json(*receipt);
  EXPECT_EQ(json["newPath"], (w.group / "root.md").string());
  // Receipt entries follow the order of the request. The moved document's final path is translated
  // to its new place, while the one below keeps its path.
  EXPECT_EQ(json["documentWrites"][0]["finalPath"], (w.group / "root.md").string());
  EXPECT_EQ(json["documentWrites"][1]["finalPath"], (w.group / "g.md").string());
  // The receipt's token must describe the file as it is after both the rewrite and the move, so
  // that the caller can use it for a following request.
  EXPECT_EQ(json["entryToken"], w.token(w.group / "root.md"));
  // A file receipt leaves this key out when nothing is pending, whereas a directory receipt
  // carries it with a null value.
  EXPECT_FALSE(json.contains("cleanupPendingPath"));
  EXPECT_EQ(test::read_file(w.app_state), test::kNewState);
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
}

TEST_F(RelocationRules, AGroupMovedIntoAProjectReportsWhereItsDocumentsAreNow) {
  auto r = group_into_project();
  // The note is named at its place before the move, and the receipt later gives both that path and
  // the translated one.
  r.document_writes = {w.rewrite(w.group / "g.md", "# moved\n")};
  auto receipt = relocate_group_directory_v2(r);
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  const Json json = to_json(*receipt);
  EXPECT_EQ(json["group"]["oldPath"], w.group.string());
  EXPECT_EQ(json["group"]["newPath"], (w.project / "G -- Folder").string());
  EXPECT_EQ(json["group"]["projectId"], "a");
  EXPECT_EQ(json["documentWrites"][0]["originalPath"], (w.group / "g.md").string());
  // Only the folder prefix changes: the part below the Group, here g.md, is carried over to the
  // new location.
  EXPECT_EQ(json["documentWrites"][0]["finalPath"], (w.project / "G -- Folder/g.md").string());
  EXPECT_TRUE(json["cleanupPendingPath"].is_null());
  EXPECT_EQ(test::read_file(w.project / "G -- Folder/g.md"), "# moved\n");
}

TEST_F(RelocationRules, AGroupMovesIntoAProjectWhoseOwnDocumentItRewrites) {
  // The Project's note points into the Group, so the page rewrites it with
  // the move: publishing it changes the Project's time, which is the page's
  // token for the receiving Project, and that alone must not refuse the move.
  auto r = group_into_project();
  // The first document lies in the receiving Project and the second in the moving Group, so
  // publishing changes the times of both folders whose tokens the request holds.
  r.document_writes = {w.rewrite(w.project / "notes.md", "# notes, pointing into the moved Folder\n"),
                       w.rewrite(w.group / "g.md", "# moved\n")};
  auto receipt = relocate_group_directory_v2(r);
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  EXPECT_EQ(test::read_file(w.project / "notes.md"), "# notes, pointing into the moved Folder\n");
  EXPECT_EQ(test::read_file(w.project / "G -- Folder/g.md"), "# moved\n");
  const Json json = to_json(*receipt);
  // The Project's note does not move with the Group, so its final path is its original one, in
  // contrast to the Group's note below.
  EXPECT_EQ(json["documentWrites"][0]["finalPath"], (w.project / "notes.md").string());
  EXPECT_EQ(json["documentWrites"][1]["finalPath"], (w.project / "G -- Folder/g.md").string());
  EXPECT_EQ(test::read_file(w.app_state), test::kNewState);

}

TEST_F(RelocationRules, AReceivingProjectChangedBySomeoneElseDuringPublishingStillRefusesTheMove) {
  // None of the rewritten documents lies in the Project, so a change of its
  // time while they are published is someone else's.
  auto r = group_into_project();
  r.document_writes = {w.rewrite(w.group / "g.md", "# moved\n")};
  const auto tree = w.tree();
  bool touched = false;
  // The hook is called with the name of each file system step. Returning zero lets the step go on,
  // and the flag makes the interference happen once.
  set_fs_step_hook([&](std::string_view step) {
    if (step == "Write prepared document" && !touched) {
      touched = true;
      // Creating an entry in the Project changes the Project's modification time, and with it the
      // token the request expects.
      fs::create_directory(w.project / "Theirs");
    }
    return 0;
  });
  auto refused = relocate_group_directory_v2(r);
  // Cleared before the first ASSERT, which returns on failure. Otherwise a hook holding references
  // to this test's locals could run in a later test.
  set_fs_step_hook({});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text().find("The file changed outside Velmar: " + w.project.string()), std::string::npos)
      << refused.error().text();
  // The prepared documents had been started on by then, so the answer has to report the conflict
  // and also that the changes were taken back.
  EXPECT_NE(refused.error().text().find("were rolled back"), std::string::npos) << refused.error().text();
  // The other party's folder is not part of the undo, so it is removed by hand before the tree is
  // compared with the one taken earlier.
  fs::remove(w.project / "Theirs");
  expect_untouched(tree, "the Project changed meanwhile");
}

TEST_F(RelocationRules, AGroupLeftInPlaceStillCommitsItsDocumentsAndAppState) {
  auto r = w.directory_move("g");
  r.expected_entry_token = w.token(w.group);
  // The expected parent is the one the Group already has and no new name is given, so the
  // destination equals the source. That counts as a valid request and not as a collision with
  // itself.
  r.expected_parent_path = w.root.string();
  r.expected_parent_entry_token = w.token(w.root);
  r.document_writes = {w.rewrite(w.group / "g.md", "# rewritten\n")};
  auto receipt = relocate_group_directory_v2(r);
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  const Json json = to_json(*receipt);
  EXPECT_EQ(json["group"]["oldPath"], json["group"]["newPath"]);
  // With the root as parent there is no owning Project, and the key is left out instead of being
  // null.
  EXPECT_FALSE(json["group"].contains("projectId"));
  EXPECT_EQ(test::read_file(w.app_state), test::kNewState);
}

TEST_F(RelocationRules, AMovedFolderWhoseTransactionCannotBeRemovedStillSucceedsAndSaysWhere) {
  auto r = w.directory_move("a");
  r.expected_entry_token = w.token(w.project);
  r.new_folder_name = "B -- Project";
  // A nonzero return makes the named step fail with that errno. Only the removal of the private
  // folder fails, which comes after the move is committed, so the result must still be a success.
  set_fs_step_hook([](std::string_view s) { return s == "Remove private transaction folder" ? EACCES : 0; });
  auto receipt = relocate_project_directory_v2(r);
  set_fs_step_hook({});
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  const auto folders = w.private_folders();
  // An ASSERT, because the next line reads the first element.
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(to_json(*receipt)["cleanupPendingPath"], folders[0].string());
  EXPECT_TRUE(fs::is_directory(w.root / "B -- Project"));
  EXPECT_EQ(test::read_file(w.app_state), test::kNewState);
}

TEST_F(RelocationRules, GroupMovesRefuseBeforeAnythingChanges) {
  // Makes a fresh valid request that keeps the Group under the root. Each row then edits its own
  // copy, with tokens read at that moment.
  auto base = [&] {
    auto r = w.directory_move("g");
    r.expected_entry_token = w.token(w.group);
    r.expected_parent_path = w.root.string();
    r.expected_parent_entry_token = w.token(w.root);
    return r;
  };
  const std::string prefix = "Cannot organize the Project layout: ";
  struct Case {
    const char* name;
    std::function<void(DirectoryRelocationRequest&)> edit;
    std::string error;
  };
  // An empty error text means that only the refusal and the untouched tree are checked. The row
  // with the taken name uses this.
  const std::vector<Case> cases{
      {"empty parent token", [](auto& r) { r.expected_parent_entry_token.clear(); },
       prefix + "Group, parent, and app-state revisions are required"},
      {"parent two levels down", [&](auto& r) { r.expected_parent_path = w.inner.string(); },
       prefix + "the expected Group destination parent is not the root or one direct Project"},
      {"a Project as parent without its identity", [&](auto& r) { r.expected_parent_path = w.project.string(); },
       "The file changed outside Velmar: " + w.project.string()},
      {"name taken by another Group", [&](auto& r) {
         // Identity, path and token of the Project all agree here, which leaves the existing
         // "inner -- Group" as the reason for the refusal.
         r.project_id = "a";
         r.expected_parent_path = w.project.string();
         r.expected_parent_entry_token = w.token(w.project);
         r.new_folder_name = "inner -- Group";
       },
       ""},
      {"stale app state", [](auto& r) { r.expected_app_state_revision = std::string(64, '0'); },
       "The file changed outside Velmar: " + w.app_state.string()},
      {"a link inside the Group",
       [&](auto& r) {
         // Adding the link changes the Group's time, so the token is read again afterwards. With
         // the old token the request would also be stale, and the link rule would not be tested
         // alone.
         fs::create_symlink(w.plain, w.group / "link");
         r.expected_entry_token = w.token(w.group);
       },
       prefix + "symbolic links are not allowed in the Velmar library (" + (w.group / "link").string() + ")"},
  };
  for (const auto& c : cases) {
    auto r = base();
    c.edit(r);
    // Taken after the edit and inside the loop, because a row may itself change the disk, as the
    // one that adds a link does.
    const auto tree = w.tree();
    auto moved = relocate_group_directory_v2(r);
    ASSERT_FALSE(moved.ok()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(moved.error().text(), c.error) << c.name;
    }
    expect_untouched(tree, c.name);
  }
}

TEST_F(RelocationRules, AFolderThatCannotBeAdoptedIsRefusedAsItIs) {
  const std::string prefix = "Cannot turn this folder into a Folder: ";
  fs::create_symlink(w.plain, w.root / "Via link");
  fs::create_directories(w.root / "Holder/deep");
  // The marker lies two levels below the folder to be adopted, so the search must go deeper than
  // the direct children. The error names the folder holding the marker, not the marker file.
  test::write_file(w.root / "Holder/deep/.velmar-project.json", "{}");
  struct Case {
    const char* name;
    fs::path source;
    std::string error;
  };
  // The root and its parent share one refusal, as adopting either would place the library inside
  // its own Folder.
  const std::vector<Case> cases{
      {"through a link", w.root / "Via link",
       prefix + (w.root / "Via link").string() + " passes through the symbolic link " + (w.root / "Via link").string()},
      {"the root itself", w.root, prefix + "the Velmar folder or one of its parents cannot become a Folder"},
      {"above the root", w.base, prefix + "the Velmar folder or one of its parents cannot become a Folder"},
      {"a Project", w.project, prefix + "a Project cannot become a Folder"},
      {"inside a Group", w.group, prefix + "the folder is already a Folder or inside one"},
      {"holding a marker", w.root / "Holder",
       prefix + "it contains a Velmar Project or Folder at " + (w.root / "Holder/deep").string()},
  };
  const auto with_links = w.tree();
  for (const auto& c : cases) {
    // The argument false aims the adoption at the root and true at the Project "a". Only the
    // source is replaced here, so the rest of the request still belongs to the plain folder.
    auto r = w.adoption(false);
    r.source_path = c.source.string();
    auto adopted = adopt_group_directory_v2(r);
    ASSERT_FALSE(adopted.ok()) << c.name;
    EXPECT_EQ(adopted.error().text(), c.error) << c.name;
    expect_untouched(with_links, c.name);
  }
}

TEST_F(RelocationRules, AdoptionDocumentWritesAreRefusedBeforeAnythingChanges) {
  // A write names a document where it will be after the adoption; one inside
  // the adopted folder is checked at its present place.
  const fs::path moved = w.root / "Plain -- Folder";
  test::write_file(w.root / "notes.txt", "x");
  const std::string prefix = "Cannot organize the Project layout: ";
  // The revision is read at the present place, since the file does not exist at its later path
  // yet. It stays valid for every row because no refused row changes the file.
  const std::string p_rev = w.revision(w.plain / "p.md");
  struct Case {
    const char* name;
    std::vector<project_layout::OrganizeDocumentWriteInput> writes;
    std::string error;
  };
  // Rows that test a place or a kind carry a real revision, so they cannot fail as stale. The
  // limit is 64 times 1024 times 1024, or 67108864 bytes, and one byte more is refused.
  const std::vector<Case> cases{
      {"no expected revision", {{(moved / "p.md").string(), "", "t"}}, prefix + "a document write has no expected revision"},
      {"over the limit", {{(moved / "p.md").string(), p_rev, std::string(project_layout::kDocumentWriteLimit + 1, 'x')}},
       "Operation limit reached: document writes are limited to 67108864 bytes each"},
      {"outside the root", {{(w.outside / "o.md").string(), w.revision(w.outside / "o.md"), "t"}},
       prefix + "document write " + (w.outside / "o.md").string() + " is outside the Velmar root"},
      {"the root itself", {{w.root.string(), p_rev, "t"}},
       prefix + "document write " + w.root.string() + " is outside the Velmar root"},
      {"the folder's old place", {{(w.plain / "p.md").string(), p_rev, "t"}},
       prefix + "document write " + (w.plain / "p.md").string() + " names the folder's old location"},
      {"not Markdown", {{(w.root / "notes.txt").string(), w.revision(w.root / "notes.txt"), "t"}},
       prefix + "document write " + (w.root / "notes.txt").string() + " is not an exact Markdown file"},
      {"twice", {{(moved / "p.md").string(), p_rev, "a"}, {(moved / "p.md").string(), p_rev, "b"}},
       prefix + "document write " + (moved / "p.md").string() + " appears more than once"},
  };
  const auto tree = w.tree();
  for (const auto& c : cases) {
    auto r = w.adoption(false);
    r.document_writes = c.writes;
    auto adopted = adopt_group_directory_v2(r);
    ASSERT_FALSE(adopted.ok()) << c.name;
    EXPECT_EQ(adopted.error().text(), c.error) << c.name;
    expect_untouched(tree, c.name);
  }
  auto stale = w.adoption(false);
  // The path is acceptable and only the revision is wrong, so the failure is a conflict that hands
  // back the document's actual revision.
  stale.document_writes = {{(moved / "p.md").string(), std::string(64, 'a'), "t"}};
  auto refused = adopt_group_directory_v2(stale);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, NativeError::Code::RevisionConflict);
  EXPECT_EQ(refused.error().current_revision, p_rev);
  expect_untouched(tree, "stale revision");
  // Exactly the limit is accepted, and published at the new place.
  auto exact = w.adoption(false);
  // Together with the row of one byte more, this fixes the limit as inclusive.
  exact.document_writes = {{(moved / "p.md").string(), p_rev, std::string(project_layout::kDocumentWriteLimit, 'x')}};
  auto adopted = adopt_group_directory_v2(exact);
  ASSERT_TRUE(adopted.ok()) << adopted.error().text();
  EXPECT_EQ(fs::file_size(moved / "p.md"), project_layout::kDocumentWriteLimit);
}

TEST_F(RelocationRules, AnEntryMadeAtTheAdoptionsDestinationAfterItsChecksStopsItBeforeTheMove) {
  const fs::path moved = w.root / "Plain -- Folder";
  const auto tree = w.tree();
  // Other renames may announce the same step name, so the hook also requires the destination to be
  // free and exactly one private folder that already holds the journal.
  set_fs_step_hook([&](std::string_view step) {
    // Just before the folder's rename, once the journal is out.
    const auto folders = w.private_folders();
    if (step == "Rename without replacement" && !fs::exists(moved) && folders.size() == 1 &&
        fs::exists(folders.front() / kLayoutJournalName))
      fs::create_directory(moved);
    return 0;
  });
  auto adopted = adopt_group_directory_v2(w.adoption(false));
  set_fs_step_hook({});
  ASSERT_FALSE(adopted.ok());
  EXPECT_EQ(adopted.error().code, NativeError::Code::AlreadyExists) << adopted.error().text();
  // The entry made by the hook was never the adoption's own, so the test removes it before
  // comparing the tree.
  fs::remove(moved);
  expect_untouched(tree, "destination taken");
}

TEST_F(RelocationRules, AFolderOnAnotherDiskIsRefusedBeforeAnythingIsWritten) {
  velmar::test::TempDir elsewhere;  // the test tree's disk
  struct stat here{}, there{};
  // The test needs a source whose device number differs from the library's. Where /dev/shm is
  // missing or on the same file system the test is skipped.
  if (::stat("/dev/shm", &there) != 0 || ::stat(w.root.c_str(), &here) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system to adopt from";
  // The process id in the name keeps test processes running at the same time from sharing one
  // source folder.
  const fs::path source = fs::path("/dev/shm") / ("velmar-adopt-" + std::to_string(::getpid()));
  fs::create_directories(source);
  test::write_file(source / "x.md", "# x\n");
  const auto tree = w.tree();
  auto r = w.adoption(false);
  r.source_path = source.string();
  auto adopted = adopt_group_directory_v2(r);
  // Removed before the ASSERT, which could return early and leave the folder behind outside the
  // temporary tree.
  fs::remove_all(source);
  ASSERT_FALSE(adopted.ok());
  EXPECT_EQ(adopted.error().text(),
            "That folder is on a different disk. Move it into the Velmar folder in the file manager first.");
  expect_untouched(tree, "another disk");
}

TEST_F(RelocationRules, AnAdoptedFolderCarriesItsMarkerAndReceipt) {
  auto r = w.adoption(true);
  // The write names the place the document will have after the adoption, while the last argument
  // is where it lies now.
  r.document_writes = {w.rewrite(w.project / "Plain -- Folder/p.md", "# adopted\n", w.plain / "p.md")};
  auto adopted = adopt_group_directory_v2(r);
  ASSERT_TRUE(adopted.ok()) << adopted.error().text();
  const fs::path now = w.project / "Plain -- Folder";
  // The marker must match the library's own rendering byte for byte, with "adopted" as the
  // identity the request gave.
  EXPECT_EQ(test::read_file(now / ".velmar-group.json"),
            project_layout::marker_bytes(project_layout::LayoutMarkerKind::Group, "adopted").value());
  EXPECT_EQ(test::read_file(now / "p.md"), "# adopted\n");
  const Json json = to_json(*adopted);
  EXPECT_EQ(json["entry"]["oldPath"], w.plain.string());
  EXPECT_EQ(json["entry"]["projectId"], "a");
  // Writing the marker and the document both change the folder's time, so the receipt's token has
  // to be read after them to equal the current one.
  EXPECT_EQ(json["entry"]["entryToken"], w.token(now));
}

TEST_F(RelocationRules, ARefusedCommitPutsEverythingBackExactly) {
  // Another writer replaces appstate.json between the checks and the commit:
  // the commit's precondition refuses it and every change is undone.
  const auto tree = w.tree();
  // The tokens cover what a comparison of contents could miss: the undo must also bring back the
  // modification times of the root and the Project.
  const auto root_token = w.token(w.root);
  const auto project_token = w.token(w.project);
  set_fs_step_hook([&](std::string_view step) {
    // The condition holds only while the old state is in place, so the replacement is written once
    // and later steps with this name pass through.
    if (step == "Write temporary file" && test::read_file(w.app_state) == test::kOldState)
      test::write_file(w.app_state, R"({"layout":"someone else"})");
    return 0;
  });
  const std::string answer = w.run(Move::RenameProject);
  set_fs_step_hook({});
  EXPECT_NE(answer.find("The Project, documents, and app state were rolled back"), std::string::npos) << answer;
  // The other writer's text is replaced by hand, so the comparisons that follow judge only what
  // the move and its undo did.
  test::write_file(w.app_state, test::kOldState);
  EXPECT_EQ(w.tree(), tree);
  EXPECT_EQ(w.token(w.root), root_token);
  EXPECT_EQ(w.token(w.project), project_token);
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace velmar::layout_relocation

namespace velmar::layout_relocation {
namespace {

TEST_F(RelocationRules, AnUndoThatWouldOverwriteSomeoneElsesChangeStopsAndKeepsItsJournal) {
  // Between the move and the commit another program writes into the moved
  // Group and replaces appstate.json: the Group is left where it is, with
  // that file, and the journal stays for the next pass.
  const fs::path moved = w.project / "G -- Folder";
  set_fs_step_hook([&](std::string_view step) {
    // Tests for the foreign file so that both writes happen once. The changed app state makes the
    // commit fail, and the new file in the Group is what then blocks the undo.
    if (step == "Write temporary file" && !fs::exists(moved / "theirs.md")) {
      test::write_file(moved / "theirs.md", "# theirs\n");
      test::write_file(w.app_state, R"({"layout":"someone else"})");
    }
    return 0;
  });
  const std::string answer = w.run(Move::GroupIntoProject);
  set_fs_step_hook({});
  // The answer is built up in parts: the failed commit, the failed rollback with the entry it
  // could not reverse, and the place of the recovery files.
  EXPECT_NE(answer.find(". Rollback also failed: "), std::string::npos) << answer;
  EXPECT_NE(answer.find("reverse Group g: "), std::string::npos) << answer;
  // Must stop the test when the list is empty, because the checks below take its first element.
  ASSERT_EQ(w.private_folders().size(), 1u);
  EXPECT_NE(answer.find(". Private recovery files are at " + w.private_folders().front().string()), std::string::npos);
  EXPECT_EQ(test::read_file(moved / "theirs.md"), "# theirs\n");
  // The private folder is kept on purpose here, unlike after a complete undo, because its journal
  // still describes a move that has not been reversed.
  EXPECT_TRUE(fs::exists(w.private_folders().front() / kLayoutJournalName));
}

}  // namespace
}  // namespace velmar::layout_relocation
