/*
 * Drops files and folders on a document through the resource drop command and checks which are
 * connected, copied, moved or rejected, and what lands on disk. The fixture writes the document
 * and the dropped entries and puts three of them into the access scope, as a real drop would have
 * to. Each test then sends paths with an optional action and document. A bad entry is counted and
 * the rest go on, while a bad request fails as a whole before anything is touched. The last test
 * asks for a document's managed folder.
 */
#include "fs/resource_drop.hpp"

#include <gtest/gtest.h>

#include "fs/file_shell_fixture.hpp"
#include "fs/local_file_scope.hpp"
#include "fs/resource_folder.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using catalogue::Answer;

class ResourceDropTest : public test::FileShellTest {
 protected:
  void SetUp() override {
    FileShellTest::SetUp();
    grant_root();
    write_file(doc, "# Plan\n");
    write_file(drops / "photo.png", "png");
    write_file(drops / "clip.mp4", "mp4");
    fs::create_directories(drops / "assets");
    scope = file_access_scope(ctx.states());
    // Entries are allowed by name, not through their folder, so other files the tests write beside
    // them stay outside the scope.
    for (const char* name : {"photo.png", "clip.mp4", "assets"}) scope->allow(drops / name);
  }

  Answer drop(std::vector<std::string> paths, std::optional<std::string> action,
              std::optional<std::string> document = std::nullopt) {
    nlohmann::json args{{"paths", paths}};
    // An action or document that is not given is left out of the arguments altogether rather than
    // sent as null.
    if (action) args["action"] = *action;
    if (document) args["documentPath"] = *document;
    return run(accept_resource_drop, args);
  }

  // Member initializers run before SetUp, so this and the next path rely on the base class having
  // its folders ready once it is constructed.
  fs::path doc = root() / "Plan.md";
  fs::path drops = tmp / "drops";
  std::shared_ptr<FileAccessScope> scope;
};

TEST_F(ResourceDropTest, ConnectGrantsWhereTheEntriesLie) {
  // The photo is sent twice but appears once in the answer, and the repeat does not count as
  // rejected: three paths, two selections, zero rejections.
  Answer answer = drop({(drops / "photo.png").string(), (drops / "assets").string(), (drops / "photo.png").string()},
                       std::nullopt);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, (Json{{"selections",
                            {{{"path", (drops / "photo.png").string()}, {"role", "local_resource"}, {"kind", "file"}},
                             {{"path", (drops / "assets").string()}, {"role", "local_resource"}, {"kind", "directory"}}}},
                           {"rejectedCount", 0},
                           {"rejectedReason", nullptr}}));
  // Connecting only grants access in place, so no resource folder appears beside the document.
  EXPECT_FALSE(fs::exists(root() / "Plan"));
}

TEST_F(ResourceDropTest, CopyAndMoveImportFilesButConnectFolders) {
  // The folder the files go into is the document's path without its extension: Plan.md gives Plan.
  // The dropped folder keeps its old path even though the action is a copy.
  Answer copied = drop({(drops / "photo.png").string(), (drops / "assets").string()}, "copy", doc.string());
  ASSERT_TRUE(copied) << copied.error().dump();
  EXPECT_EQ((*copied)["selections"][0]["path"], (root() / "Plan" / "photo.png").string());
  EXPECT_EQ((*copied)["selections"][1]["path"], (drops / "assets").string());
  EXPECT_TRUE(fs::exists(drops / "photo.png"));

  Answer moved = drop({(drops / "clip.mp4").string()}, "move", doc.string());
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["selections"][0]["path"], (root() / "Plan" / "clip.mp4").string());
  EXPECT_FALSE(fs::exists(drops / "clip.mp4"));
}

TEST_F(ResourceDropTest, EntriesOutsideTheScopeAreRejectedAndNeverMoved) {
  write_file(drops / "never-dropped.txt", "keep me");
  // The slash and 16385 letters make 16386 characters, a path too long to be accepted.
  const std::string long_path = "/" + std::string(16385, 'a');
  // Of five paths four are rejected: one never allowed, one relative, one too long, one neither
  // created nor allowed. The photo still goes through. These rejections give no reason, so it
  // stays null, and the file outside the scope must still be there although the action is a move.
  Answer answer = drop({(drops / "never-dropped.txt").string(), "relative.png", long_path,
                        (drops / "vanished.png").string(), (drops / "photo.png").string()},
                       "move", doc.string());
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ((*answer)["rejectedCount"], 4);
  EXPECT_EQ((*answer)["rejectedReason"], nullptr);
  EXPECT_EQ((*answer)["selections"].size(), 1u);
  EXPECT_TRUE(fs::exists(drops / "never-dropped.txt"));
}

// The page shows an accepted file through the local-file protocol: each
// accepted file, at its new place after a copy, enters that protocol's
// scope; a rejected one and a folder do not.
TEST_F(ResourceDropTest, AcceptedFilesBecomeShowableAndNothingElse) {
  write_file(drops / "never-dropped.png", "png");
  // Looks the scope up anew and reads through the protocol on each call, so the status shows
  // whether the file may be shown right now: 200 when it may, 403 when not.
  auto shown = [&](const fs::path& p) { return read_local_file(*local_file_scope(ctx.states()), p.string(), "").status; };
  EXPECT_EQ(shown(drops / "photo.png"), 403);
  ASSERT_TRUE(drop({(drops / "photo.png").string(), (drops / "never-dropped.png").string()}, std::nullopt));
  EXPECT_EQ(shown(drops / "photo.png"), 200);
  EXPECT_EQ(shown(drops / "never-dropped.png"), 403);

  ASSERT_TRUE(drop({(drops / "clip.mp4").string(), (drops / "assets").string()}, "copy", doc.string()));
  EXPECT_EQ(shown(root() / "Plan" / "clip.mp4"), 200);
  // After a copy only the new place is opened to the page; the source still exists but stays
  // closed.
  EXPECT_EQ(shown(drops / "clip.mp4"), 403);
  EXPECT_FALSE(local_file_scope(ctx.states())->allows((drops / "assets").string()));
}

TEST_F(ResourceDropTest, FailedImportIsCountedWithTheFirstReason) {
  // The document is put into the scope so that it gets past that check and fails in the import
  // itself. That is why this rejection has a reason, unlike one for an entry outside the scope,
  // and why the photo after it is still handled.
  scope->allow(doc);
  Answer answer = drop({doc.string(), (drops / "photo.png").string()}, "move", doc.string());
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["rejectedCount"], 1);
  EXPECT_EQ((*answer)["rejectedReason"], "A document cannot be moved into its own Resources");
  EXPECT_TRUE(fs::exists(doc));
}

TEST_F(ResourceDropTest, RequestLevelRefusals) {
  struct Case {
    std::vector<std::string> paths;
    std::optional<std::string> action;
    std::optional<std::string> document;
    Json error;
  };
  auto invalid = [](const char* message) { return Json{{"code", "invalid_argument"}, {"message", message}}; };
  const std::string photo = (drops / "photo.png").string();
  const std::string missing = (root() / "missing.md").string();
  // Zero and 65 paths lie just outside the range of 1 to 64. The action is matched with its letter
  // case, so "Copy" is unknown, and a copy needs a document. notes.txt is never written, so it
  // answers not_found rather than a complaint about its extension.
  for (const Case& c : {
           Case{{}, std::nullopt, std::nullopt, invalid("A resource drop must contain between 1 and 64 paths")},
           Case{std::vector<std::string>(65, photo), std::nullopt, std::nullopt,
                invalid("A resource drop must contain between 1 and 64 paths")},
           Case{{photo}, "Copy", doc.string(), invalid("Unknown resource drop action")},
           Case{{photo}, "copy", std::nullopt, invalid("Choose a saved document first")},
           Case{{photo}, "move", (root() / "notes.txt").string(), Json{{"code", "not_found"}, {"path", (root() / "notes.txt").string()}}},
           Case{{photo}, "move", missing, Json{{"code", "not_found"}, {"path", missing}}},
       }) {
    Answer answer = drop(c.paths, c.action, c.document);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
  }
  // Two of the requests asked for a move, so the photo still being there shows that a refused
  // request moves nothing.
  EXPECT_TRUE(fs::exists(drops / "photo.png"));
}

TEST_F(ResourceDropTest, ManagedFolderAnswersNullUntilMarked) {
  auto folder = [&](const fs::path& document) { return run(managed_resource_folder, {{"documentPath", document.string()}}); };
  Answer before = folder(doc);
  ASSERT_TRUE(before) << before.error().dump();
  EXPECT_TRUE(before->is_null());
  // The folder is made directly, not through a drop, so the change from null to a path comes from
  // this step alone.
  ASSERT_TRUE(resource_files::ensure_folder(doc));
  Answer after = folder(doc);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, (root() / "Plan").string());

  // A single granted file may not create its sibling folder: no folder.
  write_file(drops / "Single.md", "# Single\n");
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::SingleFile, drops / "Single.md"));
  // The folder exists here as well, so the null below comes from the grant, which covers the file
  // and not the folder beside it.
  ASSERT_TRUE(resource_files::ensure_folder(drops / "Single.md"));
  Answer outside = folder(drops / "Single.md");
  ASSERT_TRUE(outside) << outside.error().dump();
  EXPECT_TRUE(outside->is_null());

  write_file(root() / "image.png", "png");
  // A file that is not Markdown is an error, while a document without a usable folder is a plain
  // null.
  Answer not_markdown = folder(root() / "image.png");
  ASSERT_FALSE(not_markdown);
  EXPECT_EQ(not_markdown.error()["message"], "Resources require a saved Markdown document");
}

}  // namespace
}  // namespace velmar
