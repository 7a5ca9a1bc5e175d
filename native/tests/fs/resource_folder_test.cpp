/*
 * Checks how a document's companion folder is named, when that folder counts as managed, and how
 * files are brought into it. The fixture puts notes.md under the root but leaves the folder
 * unmade, so a test decides what ensure_folder, managed_folder or import_file finds there. What
 * ties these calls together is the marker file: a folder without the exact marker content is
 * neither reported as managed nor taken over. Refusals are compared by operation or text, so a
 * changed wording fails here too.
 */
#include "fs/resource_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fs/file_shell_fixture.hpp"
#include "fs/fs_step.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
namespace rf = resource_files;

// A file that cannot be opened gives an empty string, so comparing with non-empty content also
// proves that the file is there.
std::string read(const fs::path& path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

struct FolderCase {
  const char* document;
  const char* folder;  // empty: refused
};

class FolderNameTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderNameTest, ComputedFromTheNameAlone) {
  auto folder = rf::folder(GetParam().document);
  // An empty expected folder starts with its terminating zero, which sends the refused cases to
  // the else branch.
  if (*GetParam().folder) {
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->string(), GetParam().folder);
  } else {
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text(), "Resources require a saved Markdown document");
  }
}

// Extensions match in any letter case and only the last one is cut off, so v1.2.md gives v1.2. The
// name .md is refused, having nothing left before its extension.
INSTANTIATE_TEST_SUITE_P(Documents, FolderNameTest,
                         ::testing::Values(FolderCase{"/a/b/Plan.Markdown", "/a/b/Plan"},
                                           FolderCase{"/a/b/notes.MD", "/a/b/notes"},
                                           FolderCase{"/a/b/secret.mdlock", "/a/b/secret"},
                                           FolderCase{"/a/b/v1.2.md", "/a/b/v1.2"},
                                           FolderCase{"/a/b/notes.txt", ""}, FolderCase{"/a/b/notes", ""},
                                           FolderCase{"/a/b/.md", ""}));

class ResourceFolderTest : public test::FileShellTest {
 protected:
  void SetUp() override {
    FileShellTest::SetUp();
    write_file(doc, "# Notes\n");
  }
  // Builds the folder by hand, so a test can give it a marker that ensure_folder would not write.
  // An existing folder is fine, which lets a loop call this again with other content.
  void mark(std::string_view content) {
    fs::create_directories(dir);
    write_file(dir / rf::kMarkerName, content);
  }
  // Both paths are set while the fixture is constructed, before SetUp runs, so root() has to work
  // by then.
  fs::path doc = root() / "notes.md";
  fs::path dir = root() / "notes";
};

TEST_F(ResourceFolderTest, EnsureCreatesTheMarkedFolderOnceAndFindsItAgain) {
  // The result has two layers: the call succeeds, and the value inside it is empty. Having no
  // folder yet is not an error.
  auto none = rf::managed_folder(doc);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto made = rf::ensure_folder(doc);
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(*made, dir);
  EXPECT_EQ(read(dir / rf::kMarkerName), "velmar-resource-folder/v1\n");
  auto again = rf::ensure_folder(doc);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, dir);
  EXPECT_EQ(*rf::managed_folder(doc), dir);
}

TEST_F(ResourceFolderTest, WrongMarkersAreNotManagedAndNeverAdopted) {
  // The right marker is 26 bytes long. These are 25 bytes without the final newline, 31 with a
  // further line, and 26 + 174 = 200 with trailing spaces, so a comparison by prefix or with
  // trimming would wrongly accept some of them.
  for (std::string content : {std::string("velmar-resource-folder/v1"), std::string("velmar-resource-folder/v1\nmore\n"),
                              "velmar-resource-folder/v1\n" + std::string(174, ' ')}) {
    SCOPED_TRACE(content.size());
    mark(content);
    auto managed = rf::managed_folder(doc);
    ASSERT_TRUE(managed);
    EXPECT_FALSE(*managed);
    auto ensured = rf::ensure_folder(doc);
    ASSERT_FALSE(ensured);
    EXPECT_EQ(ensured.error().operation, "Create resource folder (existing folders are never adopted)");
    // The refusal must also leave the existing marker as it was, byte for byte.
    EXPECT_EQ(read(dir / rf::kMarkerName), content);
  }
}

TEST_F(ResourceFolderTest, NonDirectoriesAndLinkedMarkersAreNotManaged) {
  write_file(dir, "a file named like the folder");
  EXPECT_FALSE(*rf::managed_folder(doc));
  EXPECT_FALSE(rf::ensure_folder(doc));
  fs::remove(dir);

  // The marker behind the link is correct, so the linked folder itself is the only reason left for
  // not managing it.
  write_file(tmp / "real" / rf::kMarkerName, rf::kMarkerContent);
  fs::create_directory_symlink(tmp / "real", dir);
  EXPECT_FALSE(*rf::managed_folder(doc));
  fs::remove(dir);

  fs::create_directories(dir);
  // Here the folder is real and the marker is the link. That is reported as a failed open, not as
  // an unmanaged folder.
  fs::create_symlink(tmp / "real" / rf::kMarkerName, dir / rf::kMarkerName);
  auto linked = rf::managed_folder(doc);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().operation, "Open file");
}

// A folder whose marker could not be made is removed again: left behind,
// it would never be managed nor adopted.
TEST_F(ResourceFolderTest, AFailedMarkerTakesTheNewFolderAway) {
  for (const char* step : {"Create resource marker", "Write resource marker"}) {
    SCOPED_TRACE(step);
    // The hook answers with an errno for the step it is given: EIO fails the named step, and zero
    // lets other steps go on.
    set_fs_step_hook([step](std::string_view s) { return s == step ? EIO : 0; });
    auto made = rf::ensure_folder(doc);
    // Cleared before the assertions, because a failing ASSERT leaves the test at once and the hook
    // would stay set.
    set_fs_step_hook(nullptr);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().operation, step);
    EXPECT_FALSE(fs::exists(dir));
  }
  // With the hook gone the same document gets its folder, so the failed attempts left nothing in
  // the way.
  EXPECT_TRUE(rf::ensure_folder(doc));
}

TEST_F(ResourceFolderTest, ConversationsAndMissingDocumentsGetNoFolder) {
  // The conversation comment has to be found even behind a byte-order mark and with CRLF line
  // ends.
  write_file(doc, "\xEF\xBB\xBF# Conversation\r\n\r\n<!-- velmar-conversation/v1 id=1 -->\r\n");
  auto refused = rf::ensure_folder(doc);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "A conversation cannot own a companion folder");
  // The second way to mark a conversation is a front matter key, with no comment in the text.
  write_file(doc, "---\nvelmarConversation: true\n---\n");
  EXPECT_FALSE(rf::ensure_folder(doc));

  auto missing = rf::ensure_folder(root() / "gone.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, NativeError::Code::NotFound);
  // The document is looked for before anything is created, or at least nothing stays behind when
  // it is missing.
  EXPECT_FALSE(fs::exists(root() / "gone"));
}

TEST_F(ResourceFolderTest, ImportsNumberCollidingNames) {
  struct Case {
    const char* source;
    std::vector<const char*> names;
  };
  // The number goes before the last extension only, so archive.tar.gz becomes archive.tar (1).gz.
  // Names such as .env and README count as having no extension and take it at the end.
  for (const Case& c : {Case{"photo.png", {"photo.png", "photo (1).png", "photo (2).png"}},
                        Case{"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz"}},
                        Case{".env", {".env", ".env (1)"}}, Case{"README", {"README", "README (1)"}}}) {
    const fs::path source = tmp / "drops" / c.source;
    write_file(source, c.source);
    for (const char* expected : c.names) {
      // The same source is imported once for each expected name, so the second and later rounds
      // collide with the copies made before them.
      auto imported = rf::import_file(source, doc, false);
      ASSERT_TRUE(imported) << imported.error().text();
      EXPECT_EQ(*imported, dir / expected);
      EXPECT_EQ(read(*imported), c.source);
    }
    EXPECT_TRUE(fs::exists(source));
  }
}

TEST_F(ResourceFolderTest, MoveRemovesTheSourceOnlyAfterACompleteCopy) {
  const fs::path source = tmp / "drops" / "clip.mp4";
  write_file(source, std::string(200000, 'v'));
  auto moved = rf::import_file(source, doc, true);
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_FALSE(fs::exists(source));
  // The size is checked because a shortened copy would pass a test of the name alone.
  EXPECT_EQ(fs::file_size(*moved), 200000u);
}

TEST_F(ResourceFolderTest, FileAlreadyInTheFolderStaysPut) {
  ASSERT_TRUE(rf::ensure_folder(doc));
  write_file(dir / "a.png", "a");
  // A move onto itself must neither add a number to the name nor delete the file as the source of
  // a finished copy.
  auto same = rf::import_file(dir / "a.png", doc, true);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, dir / "a.png");
  EXPECT_EQ(read(dir / "a.png"), "a");

  // Being somewhere below the folder is not enough to stay put: a file in a subfolder is moved up
  // to the top level.
  write_file(dir / "sub" / "b.png", "b");
  auto lifted = rf::import_file(dir / "sub" / "b.png", doc, true);
  ASSERT_TRUE(lifted);
  EXPECT_EQ(*lifted, dir / "b.png");
  EXPECT_FALSE(fs::exists(dir / "sub" / "b.png"));
}

TEST_F(ResourceFolderTest, ImportRefusals) {
  auto itself = rf::import_file(doc, doc, true);
  ASSERT_FALSE(itself);
  EXPECT_EQ(itself.error().text(), "A document cannot be moved into its own Resources");
  EXPECT_TRUE(fs::exists(doc));

  fs::create_directories(tmp / "drops" / "folder");
  auto folder = rf::import_file(tmp / "drops" / "folder", doc, false);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), "Path is not a regular file");

  // The link leads to a regular file, so the refusal can only come from the link not being
  // followed.
  write_file(tmp / "drops" / "target.png", "t");
  fs::create_symlink(tmp / "drops" / "target.png", tmp / "drops" / "link.png");
  auto link = rf::import_file(tmp / "drops" / "link.png", doc, true);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().operation, "Open file");
  EXPECT_TRUE(fs::exists(tmp / "drops" / "link.png"));

  auto missing = rf::import_file(tmp / "drops" / "missing.png", doc, false);
  ASSERT_FALSE(missing);
  // A missing source already fails when its path is resolved, which is a different operation from
  // the failed open of a link.
  EXPECT_EQ(missing.error().operation, "Resolve dropped file");
}

}  // namespace
}  // namespace velmar
