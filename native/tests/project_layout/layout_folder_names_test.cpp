/*
 * Checks the naming rules for Project and Group folders: which names are accepted and with what
 * message others are refused, how a suffix is split off, and when two names collide. The collision
 * cases work on real entries in a temporary folder, the others on strings alone. A last test
 * covers which paths count as Markdown.
 */
#include "project_layout/layout_folder_names.hpp"

#include <gtest/gtest.h>

#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using K = LayoutMarkerKind;
// The em dash as its three UTF-8 bytes, the second separator allowed beside the double hyphen.
const std::string kEm = "\xE2\x80\x94";

struct NameCase {
  std::string name;
  K kind;
  // Holds the complete message, so a name that breaks several rules also shows which rule is
  // reported.
  std::optional<std::string> error;  // none: valid
};
class FolderName : public ::testing::TestWithParam<NameCase> {};
TEST_P(FolderName, IsValidatedInRuleOrder) {
  const auto& c = GetParam();
  auto r = validate_folder_name(c.name, c.kind);
  if (!c.error) {
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // valid result.
    EXPECT_TRUE(r.ok()) << c.name << ": " << r.error().message;
  } else {
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message, *c.error) << c.name;
  }
}
const std::string kPortable = "Project folder name must be one portable path component";
const std::string kNoProjectSuffix = "Project folder name must end with \" -- Project\" or \" \xE2\x80\x94 Project\"";
// The suffix " -- Project" is 11 bytes long: 240 letters make 251 and pass, 245 make 256 and are
// refused. "x  -- Folder" fails because removing the suffix leaves "x " with a trailing space.
INSTANTIATE_TEST_SUITE_P(
    Names, FolderName,
    ::testing::Values(
        NameCase{"Plans -- Project", K::Project, {}}, NameCase{"Plans " + kEm + " Project", K::Project, {}},
        NameCase{"Plans -- Folder", K::Group, {}}, NameCase{"Plans " + kEm + " Group", K::Group, {}},
        NameCase{"Plans -- project", K::Project, kNoProjectSuffix}, NameCase{"Plans--Project", K::Project, kNoProjectSuffix},
        NameCase{"Plans -- Folder", K::Project, kNoProjectSuffix},
        NameCase{" -- Project", K::Project, kPortable}, NameCase{std::string(240, 'a') + " -- Project", K::Project, {}},
        NameCase{std::string(245, 'a') + " -- Project", K::Project, kPortable},
        NameCase{"a:b -- Project", K::Project, kPortable}, NameCase{"a\\b -- Project", K::Project, kPortable},
        NameCase{"a\tb -- Project", K::Project, kPortable}, NameCase{"\xFF -- Project", K::Project, kPortable},
        NameCase{". -- Folder", K::Group, "Group folder name has no valid name before its suffix"},
        NameCase{"x  -- Folder", K::Group, "Group folder name has no valid name before its suffix"},
        NameCase{"Plans -- Project", K::Group,
                 "Group folder name must end with \" -- Folder\", \" " + kEm + " Folder\", \" -- Group\" or \" " + kEm +
                     " Group\""}));

TEST(LayoutSuffix, StripsTheLastSuffixOfTheKind) {
  EXPECT_EQ(strip_layout_suffix("A -- Folder -- Group", K::Group), "A -- Folder");
  EXPECT_EQ(strip_layout_suffix("A " + kEm + " Folder", K::Group), "A");
  // A bare suffix gives an empty name, which differs from nullopt, the answer when no suffix of
  // that kind is there.
  EXPECT_EQ(strip_layout_suffix(" -- Group", K::Group), "");
  EXPECT_EQ(strip_layout_suffix("A -- Group", K::Project), std::nullopt);
  EXPECT_TRUE(has_any_layout_suffix(" -- Group"));
  EXPECT_TRUE(has_any_layout_suffix("x " + kEm + " Project"));
  EXPECT_FALSE(has_any_layout_suffix("Notes"));
}

TEST(NameCollision, MatchesTheBaseInAnyCaseAndSeparatorOfTheSameKind) {
  velmar::test::TempDir dir;
  fs::create_directory(dir / ("pl\xC3\x84NS " + kEm + " Project"));  // "plÄNS"
  fs::create_directory(dir / "Other -- Folder");
  test::write_file(dir / "Plans -- Project", "");  // the exact name itself is skipped

  // The names differ in the case of ASCII letters, in Ä against ä and in the separator, and must
  // still collide.
  auto hit = find_layout_name_collision(dir.path(), "Pl\xC3\xA4ns -- Project", K::Project, std::nullopt);
  ASSERT_TRUE(hit.ok());
  EXPECT_EQ(*hit, dir / ("pl\xC3\x84NS " + kEm + " Project"));
  auto err = ensure_no_layout_name_collision(dir.path(), "Pl\xC3\xA4ns -- Project", K::Project, std::nullopt);
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.error().code, NativeError::Code::AlreadyExists);

  EXPECT_TRUE(ensure_no_layout_name_collision(dir.path(), "Pl\xC3\xA4ns -- Project", K::Project,
                                              dir / ("pl\xC3\x84NS " + kEm + " Project/"))
                  .ok());  // the ignored path, compared by components
  // "Other" exists only as a Group, so a Project may take the name. The next line collides because
  // " -- Folder" and " -- Group" are both Group suffixes.
  EXPECT_TRUE(ensure_no_layout_name_collision(dir.path(), "Other -- Project", K::Project, std::nullopt).ok());
  EXPECT_FALSE(ensure_no_layout_name_collision(dir.path(), "other -- Group", K::Group, std::nullopt).ok());
  // A missing parent holds no names, so it passes; a parent that is a plain file is an error
  // instead.
  EXPECT_TRUE(ensure_no_layout_name_collision(dir / "missing", "Plans -- Project", K::Project, std::nullopt).ok());
  auto not_dir = ensure_no_layout_name_collision(dir / "Plans -- Project", "A -- Project", K::Project, std::nullopt);
  ASSERT_FALSE(not_dir.ok());
  EXPECT_EQ(not_dir.error().operation, "Inspect existing Project and Folder names");
}

TEST(MarkdownPath, ChecksTheLastExtensionInAnyCase) {
  for (const char* yes : {"/a/notes.MD", "/a/a.Markdown", "x.md"}) EXPECT_TRUE(is_supported_markdown_path(yes)) << yes;
  // Only the last component's final extension counts: ".md" is a bare name without one, "a.md.bak"
  // ends in bak, and "/a.md/b" has it on a folder.
  for (const char* no : {"/a/.md", "a.mdx", "a.md.bak", "README", "a.", "/a.md/b"})
    EXPECT_FALSE(is_supported_markdown_path(no)) << no;
}

}  // namespace
}  // namespace velmar::project_layout
