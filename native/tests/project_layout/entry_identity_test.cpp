/*
 * Pins down the checks that tell whether a path still leads to the entry seen earlier. They
 * compare different things: a token or a device and inode pair follows the entry itself, a path
 * check looks only at the spelling, and a marker check reads the identity stored in the folder.
 * The remaining tests cover whether an identity is still free and whether a path is a real
 * directory. Each test works on real entries in its own temporary directory.
 */
#include "project_layout/entry_identity.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/revision.hpp"
#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using Code = NativeError::Code;
using K = LayoutMarkerKind;

TEST(ExpectedToken, FollowsChangesButSurvivesARename) {
  velmar::test::TempDir tmp;
  fs::create_directory(tmp / "A -- Project");
  const std::string token = entry_token(tmp / "A -- Project").value();
  EXPECT_EQ(verify_expected_token(tmp / "A -- Project", token).value(), token);

  // The token belongs to the folder and not to its name, so it still fits after the move.
  fs::rename(tmp / "A -- Project", tmp / "B -- Project");
  EXPECT_TRUE(verify_expected_token(tmp / "B -- Project", token).ok());

  fs::remove(tmp / "B -- Project");
  fs::create_directory(tmp / "B -- Project");  // another folder at the same path
  auto replaced = verify_expected_token(tmp / "B -- Project", token);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().code, Code::RevisionConflict);
  // The conflict carries the token of the folder that is there now, so the caller can see what
  // replaced the expected one.
  EXPECT_EQ(replaced.error().current_revision, entry_token(tmp / "B -- Project").value());
  // A missing path is reported by the inspection step and not as a conflict, as there is no
  // current token to offer.
  EXPECT_EQ(verify_expected_token(tmp / "gone", token).error().operation, "Inspect entry");
}

TEST(ExpectedPath, ComparesComponentsWithoutResolvingLinks) {
  velmar::test::TempDir tmp;
  fs::create_directory(tmp / "real");
  fs::create_directory_symlink(tmp / "real", tmp / "link");
  // A trailing slash makes no difference to the comparison.
  EXPECT_TRUE(verify_expected_path(tmp / "real/", tmp / "real").ok());
  // The link leads to the expected folder, yet it is refused because its own name differs. The
  // error names the expected path, and it has no current revision because no token was compared.
  auto linked = verify_expected_path(tmp / "link", tmp / "real");
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().path, (tmp / "real").string());
  EXPECT_EQ(linked.error().current_revision, std::nullopt);
}

TEST(MarkerIdentity, RequiresExactlyTheOneValidMarker) {
  velmar::test::TempDir tmp;
  const fs::path dir = test::make_marked(tmp / "G -- Folder", K::Group, "g");
  EXPECT_TRUE(verify_marker_identity(dir, K::Group, "g").ok());
  const std::string mismatch = "The layout marker at " + dir.string() + " does not match the requested Group identity";
  // Identities are case-sensitive, so "G" does not match "g".
  EXPECT_EQ(verify_marker_identity(dir, K::Group, "G").error().message, mismatch);
  // The right identity under the wrong kind is refused as well, and the message names the
  // requested kind.
  EXPECT_EQ(verify_marker_identity(dir, K::Project, "g").error().message,
            "The layout marker at " + dir.string() + " does not match the requested Project identity");
  test::write_file(dir / ".velmar-project.json", "{");  // a foreign marker, even a broken one
  EXPECT_EQ(verify_marker_identity(dir, K::Group, "g").error().message, mismatch);
}

TEST(DirectoryIdentity, MatchesOnlyACompleteEqualDeviceAndInode) {
  velmar::test::TempDir tmp;
  fs::create_directory(tmp / "d");
  auto id = capture_directory_entry_identity(tmp / "d").value();
  // lstat describes the entry itself without following a link, which is the view the captured
  // identity must agree with.
  struct stat st{};
  ::lstat((tmp / "d").c_str(), &st);
  EXPECT_EQ(id, (DirectoryEntryIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}));
  EXPECT_TRUE(verify_directory_entry_identity(tmp / "d", id).ok());

  // The device is right but the inode is absent. A half-filled identity never counts as a match,
  // and the error still carries the folder's current token.
  auto partial = verify_directory_entry_identity(tmp / "d", DirectoryEntryIdentity{id.device, std::nullopt});
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error().current_revision, entry_token(tmp / "d").value());

  // A regular file is refused for its type, with a message of its own, and not as a mismatch of
  // device and inode.
  test::write_file(tmp / "f", "");
  EXPECT_EQ(verify_directory_entry_identity(tmp / "f", id).error().message,
            "Cannot organize the Project layout: the relocation source " + (tmp / "f").string() +
                " is not one real directory");
}

TEST(IdentityAvailability, NamesEveryFolderCarryingIt) {
  velmar::test::TempDir tmp;
  test::make_marked(tmp / "A -- Project", K::Project, "x");
  test::make_marked(tmp / "B -- Project", K::Project, "x");
  test::make_marked(tmp / "G -- Group", K::Group, "g");
  auto scan = scan_markers(tmp.path()).value();
  // Identities are counted per kind: "x" is used by two Projects but is still free for a Group.
  EXPECT_TRUE(ensure_identity_available(scan, K::Group, "x").ok());
  auto taken = ensure_identity_available(scan, K::Project, "x");
  ASSERT_FALSE(taken.ok());
  const std::string a = (tmp / "A -- Project").string(), b = (tmp / "B -- Project").string();
  // The order in which a directory lists its entries is not defined, so either order of the two
  // folders is accepted.
  EXPECT_TRUE(taken.error().message == "The Project identity x already exists at " + a + ", " + b ||
              taken.error().message == "The Project identity x already exists at " + b + ", " + a)
      << taken.error().message;
}

TEST(OptionalRealDirectory, TellsDirectoryFromNothingAndRefusesTheRest) {
  velmar::test::TempDir tmp;
  fs::create_directory(tmp / "d");
  fs::create_directory_symlink(tmp / "d", tmp / "l");
  // There are three outcomes: true for a directory, false for nothing there, and an error for
  // anything else, including a link to a directory.
  EXPECT_TRUE(optional_real_directory(tmp / "d").value());
  EXPECT_FALSE(optional_real_directory(tmp / "none").value());
  EXPECT_EQ(optional_real_directory(tmp / "l").error().message,
            "Cannot organize the Project layout: lifecycle path " + (tmp / "l").string() + " is not one real directory");
}

}  // namespace
}  // namespace velmar::project_layout
