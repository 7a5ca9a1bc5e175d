// The text rules of transfer paths: portable relative paths, the normal
// form and key of source paths from POSIX and Windows machines, paths under
// roots, and the folder names of the recorded layout.
#include <gtest/gtest.h>

#include "transfer/hierarchy.hpp"
#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

namespace {

// Flattens a result to its message, with an empty string for success, so accepted and refused
// texts can share one table. A refusal with an empty message would pass here as an acceptance.
std::string refusal(const Result<std::vector<std::string_view>, NativeError>& r) { return r ? "" : r.error().message; }

// The expected message tells which check refused the text: one message is for the path as a whole,
// the other for a single component between slashes.
TEST(PortablePaths, ComponentsAcceptOnlyWhatEveryDesktopFileSystemAccepts) {
  const std::string not_portable = "Transfer path is not portable";
  const std::string bad_component = "Transfer path contains an invalid component";
  struct Case {
    std::string text;
    std::string expected;  // empty: accepted
  };
  // Near misses sit beside the refused names: LPT0 and COM10 pass where Lpt9 fails, and 255 bytes
  // pass where 256 fail. The 16385-byte text is also an overlong component, yet it must get the
  // whole-path message, so that check comes first. The text with a NUL needs its explicit length
  // 3, or the string would end at "a".
  const Case cases[] = {
      {"Notes/Plan.md", ""}, {"LPT0.md", ""}, {"COM10.md", ""}, {"console.md", ""}, {std::string(255, 'a'), ""},
      {"", not_portable}, {"/Notes", not_portable}, {"Notes/", not_portable}, {"C:Notes", not_portable},
      {"a\\b.md", not_portable}, {std::string(16385, 'a'), not_portable}, {std::string("a\0b", 3), not_portable},
      {"a//b", bad_component}, {"a/./b", bad_component}, {"a/../b", bad_component}, {"x.md.", bad_component},
      {"x.md ", bad_component}, {"wh?t.md", bad_component}, {"NUL", bad_component}, {"nul.txt", bad_component},
      {"Lpt9.md", bad_component}, {"con.md", bad_component}, {"CLOCK$", bad_component}, {"conın$.md", bad_component},
      {std::string(256, 'a'), bad_component}, {"tab\there.md", bad_component},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(portable_components(c.text)), c.expected) << c.text;
}

TEST(PortablePaths, SourcePathsCompareThroughTheirNormalFormAndKey) {
  // Unescaped, the second input is \\?\UNC\server\share: the prefix goes, the share keeps two
  // leading slashes and backslashes turn into slashes. A trailing slash is dropped except where it
  // is the root itself, so "D:" gains one and "///" keeps one.
  const std::pair<const char*, const char*> normal[] = {
      {"C:\\Users\\Ann\\", "C:/Users/Ann"}, {"\\\\?\\UNC\\server\\share", "//server/share"},
      {"\\\\?\\D:\\x", "D:/x"},             {"D:", "D:/"},
      {"///", "/"},                          {"/Users/ann/", "/Users/ann"},
      {"//?/unc/srv/share/", "//srv/share"}, {"//?/C:/x/", "C:/x"},
  };
  for (const auto& [text, expected] : normal) EXPECT_EQ(normalized_source_path(text), expected) << text;
  // Letter case is ignored for drive and share paths but kept for POSIX paths, where two names
  // differing in case can be two files.
  EXPECT_EQ(source_path_key("C:/Users/Ann"), source_path_key("c:\\users\\ann"));
  EXPECT_NE(source_path_key("/Users/Ann"), source_path_key("/users/ann"));
  EXPECT_EQ(source_path_key("//Srv/Share"), "//srv/share");
  // The literal is split after \xFF because the following b is a hex digit and would be read as
  // part of the escape. The invalid byte is shown as U+FFFD.
  EXPECT_EQ(display_path(std::filesystem::path("/a/\xFF" "b\\c")), "/a/\uFFFDb/c");
  // A root that already ends in a slash must not yield "//a/b.md", which would read as a share
  // path.
  EXPECT_EQ(source_path_for_relative("/", "a/b.md"), "/a/b.md");
  EXPECT_EQ(source_path_for_relative("C:\\Data\\", "a.md"), "C:/Data/a.md");
}

TEST(PortablePaths, RelativeSerializedPathUnderARoot) {
  struct Case {
    const char* path;
    const char* root;
    std::optional<std::string> expected;
  };
  // An empty optional means "not under this root" and is no error. In the first case the root
  // matches despite its case, while the remainder keeps the path's own spelling. "/workshop"
  // begins with the text "/work" but is a different component.
  const Case cases[] = {
      {"C:/Work/Notes/a.md", "c:/work", "Notes/a.md"}, {"/Work/Notes/a.md", "/work", std::nullopt},
      {"/workshop/a.md", "/work", std::nullopt},      {"C:/x/a.md", "/x", std::nullopt},
      {"/work/a/../b.md", "/work", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = relative_serialized_source_path(c.path, c.root);
    ASSERT_TRUE(r.ok()) << c.path;
    EXPECT_EQ(*r, c.expected) << c.path;
  }
  // Equality with the root is an error, unlike a path that merely lies elsewhere.
  auto own = relative_serialized_source_path("/work", "/work");
  ASSERT_FALSE(own.ok());
  EXPECT_EQ(own.error().message, "Transfer document cannot be its own source root");
}

TEST(PortablePaths, RealPathsUnderARootAndTheDeepestRootOfADirectory) {
  EXPECT_EQ(*relative_archive_path("/data/notes/a.md", "/data"), "notes/a.md");
  EXPECT_EQ(*relative_archive_path("/data/notes/a.md", "/data/"), "notes/a.md");
  EXPECT_EQ(*relative_archive_path("/data/a.md", "/data/"), "a.md");
  const std::pair<const char*, const char*> refused[] = {
      {"/elsewhere/a.md", "Transfer source is outside its declared root"},
      {"/data", "Transfer document cannot be its own source root"},
      {"/data/a:b.md", "Transfer source has a non-portable path component"},
      {"/data/\xFF.md", "Transfer paths must be valid UTF-8"},
  };
  for (const auto& [path, message] : refused) {
    auto r = relative_archive_path(path, "/data");
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error().message, message) << path;
  }
  // The outer root is listed first, so "inner" can win below only by being deeper, not by its
  // position.
  const std::vector<TransferSourceRoot> roots{{"outer", "/data", "Data"}, {"inner", "/data/notes", "Notes"}};
  auto place = hierarchy_relative_directory("/data/notes/Projects", roots);
  ASSERT_TRUE(place.ok());
  EXPECT_EQ(place->root_id, "inner");
  EXPECT_EQ(place->relative, "Projects");
  // A directory may be the root itself, giving an empty relative path, where a document is
  // refused.
  auto root_itself = hierarchy_relative_directory("/data", roots);
  ASSERT_TRUE(root_itself.ok());
  EXPECT_EQ(root_itself->root_id, "outer");
  EXPECT_EQ(root_itself->relative, "");
  // Of two roots of the same depth the first wins; a path under a root
  // that is not portable is refused there and then.
  const std::vector<TransferSourceRoot> twins{{"first", "/data/notes", "A"}, {"second", "/data/notes/", "B"}};
  EXPECT_EQ(hierarchy_relative_directory("/data/notes/x", twins)->root_id, "first");
  EXPECT_EQ(hierarchy_relative_directory("/data/no:tes/x", roots).error().message, "Transfer path is not portable");
  // This text is absolute, so the refusal comes from its length, one byte past 16384.
  EXPECT_EQ(hierarchy_relative_directory(std::string(16385, '/'), roots).error().message,
            "Transfer hierarchy directory is missing or too long");
  EXPECT_EQ(hierarchy_relative_directory("/else/x", roots).error().message,
            "Transfer hierarchy directory is outside every declared source root");
  EXPECT_EQ(hierarchy_relative_directory("data/x", roots).error().message,
            "Transfer hierarchy directories must be absolute paths without navigation");
}

TEST(PortablePaths, LayoutFolderNamesCarryTheirKindsSuffix) {
  const std::string project_message =
      "Transfer Project directory must have a name ending in \" -- Project\" or \" — Project\"";
  // The parent "Root" has no suffix and does not matter. The suffix is matched by case, and needs
  // a name before it without outer spaces.
  const std::pair<const char*, std::string> cases[] = {
      {"Notes -- Project", ""},          {"Root/Notes — Project", ""},    {"Notes - Project", project_message},
      {"Notes -- project", project_message}, {" -- Project", project_message}, {" x  -- Project", project_message},
  };
  for (const auto& [name, expected] : cases) {
    auto r = validate_hierarchy_folder_name(TransferHierarchyKind::Project, name);
    EXPECT_EQ(r ? "" : r.error().message, expected) << name;
  }
  EXPECT_TRUE(validate_hierarchy_folder_name(TransferHierarchyKind::Group, "Beds -- Folder").ok());
  EXPECT_EQ(validate_hierarchy_folder_name(TransferHierarchyKind::DisconnectedGroup, "Beds").error().message,
            "Transfer disconnected Group directory must have a name ending in \" -- Folder\", \" — Folder\", "
            "\" -- Group\" or \" — Group\"");
}

TEST(PortablePaths, ApplicationBundlesAreToldByTheirExtension) {
  // The bundle is an ancestor folder, not the file, and its extension matches in any case. A bare
  // ".app" has no name before the dot, so it does not count.
  EXPECT_TRUE(path_is_inside_app_bundle("/Applications/Editor.APP/notes.md"));
  EXPECT_FALSE(path_is_inside_app_bundle("/x/.app/notes.md"));
  EXPECT_FALSE(path_is_inside_app_bundle("/x/app/notes.md"));
}

}  // namespace

}  // namespace velmar::transfer
