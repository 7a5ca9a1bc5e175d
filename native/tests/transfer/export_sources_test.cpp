// The export roots made from the page's folders and single Markdown files:
// the roots made for files outside every folder, their names, the refusals
// and the order the manifest lists them in.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_dir.hpp"
#include "transfer/export_sources.hpp"

namespace velmar::transfer {

namespace {

namespace fs = std::filesystem;

class ExportSources : public ::testing::Test {
 protected:
  fs::path dir(const fs::path& relative) {
    fs::create_directories(tmp_ / relative);
    return fs::canonical(tmp_ / relative);
  }
  fs::path file(const fs::path& relative) {
    fs::create_directories((tmp_ / relative).parent_path());
    std::ofstream(tmp_ / relative) << "# note\n";
    return fs::canonical(tmp_ / relative);
  }
  DeclaredRoot declared(const std::string& id, const std::string& prefix, const fs::path& relative) {
    const fs::path path = dir(relative);
    return {TransferSourceRoot{id, path.string(), prefix}, path};
  }
  static std::string refusal(const std::vector<DeclaredRoot>& roots, const std::vector<fs::path>& files) {
    auto result = normalize_export_roots(roots, files);
    return result ? "" : result.error().message;
  }

  test::TempDir tmp_;
};

TEST_F(ExportSources, FilesOutsideEveryFolderShareOneMadeRootPerShallowestFolder) {
  const std::vector<DeclaredRoot> roots{declared("a", "A", "T/A"), declared("b", "B", "T/B")};
  auto made = normalize_export_roots(roots, {file("T/sub/z.md"), file("T/x.md"), file("T/y.md"), file("T/A/in.md")});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->size(), 3u);
  const ExportRoot& standalone = (*made)[0];
  EXPECT_EQ(standalone.id, "standalone-3");
  EXPECT_EQ(standalone.archive_prefix, "Standalone-3");
  EXPECT_EQ(standalone.directory, dir("T"));
  EXPECT_FALSE(standalone.scan);
  EXPECT_TRUE((*made)[1].scan);
  // The declared folder inside the made root still owns its own files.
  EXPECT_EQ(root_for_path(*made, tmp_ / "T/A/in.md")->id, "a");
  EXPECT_EQ(root_for_path(*made, tmp_ / "T/sub/z.md")->id, "standalone-3");
}

TEST_F(ExportSources, AMadeRootStepsAroundTakenIdsAndPrefixes) {
  auto made = normalize_export_roots({declared("standalone-2", "standalone-2", "T/N")}, {file("o.md")});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->size(), 2u);
  const auto& standalone = (*made)[0].id == "standalone-2" ? (*made)[1] : (*made)[0];
  EXPECT_EQ(standalone.id, "standalone-2x");
  EXPECT_EQ(standalone.archive_prefix, "Standalone-2x");
}

TEST_F(ExportSources, RootsAreListedBySourcePathByteForByte) {
  auto made = normalize_export_roots(
      {declared("c", "C", "T/Notesbook"), declared("b", "B", "T/Notes 2"), declared("a", "A", "T/Notes")}, {});
  ASSERT_TRUE(made) << made.error().message;
  std::vector<std::string> ids;
  for (const ExportRoot& root : *made) ids.push_back(root.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ExportSources, RefusesOverlapsCollisionsBundlesAndNonMarkdown) {
  const std::string overlap = "Transfer source roots must not overlap";
  const std::string duplicate = "Transfer source roots have duplicate ids or archive prefixes";
  const std::string not_markdown = "Standalone transfer sources must be Markdown files";
  struct Case {
    const char* name;
    std::vector<DeclaredRoot> roots;
    std::vector<fs::path> files;
    std::string expected;
  };
  const Case cases[] = {
      {"inner listed first", {declared("i", "I", "R/inner"), declared("o", "O", "R")}, {}, overlap},
      {"outer listed first", {declared("o", "O", "R"), declared("i", "I", "R/inner")}, {}, overlap},
      {"one folder under two ids", {declared("x", "X", "S"), declared("y", "Y", "S")}, {}, overlap},
      {"prefixes differ in case", {declared("n1", "Notes", "P1"), declared("n2", "notes", "P2")}, {}, duplicate},
      {"one id twice", {declared("d", "D1", "Q1"), declared("d", "D2", "Q2")}, {}, duplicate},
      {"inside a bundle", {declared("e", "E", "Editor.app/Notes")}, {}, "A transfer source root cannot be inside an application bundle"},
      {"a folder as a file", {}, {dir("F/folder.md")}, not_markdown},
      {"a text file", {}, {file("F/plain.txt")}, not_markdown},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.roots, c.files), c.expected) << c.name;
}

}  // namespace

}  // namespace velmar::transfer
