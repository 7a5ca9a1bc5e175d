// Path text rules, extension tests and the error record's forms.
#include <gtest/gtest.h>

#include "fs/path_extension.hpp"
#include "fs/path_syntax.hpp"
#include "support/native_error.hpp"

namespace velmar {
namespace {

struct PathCase {
  std::string path;
  std::string absolute_error;  // empty: passes
  std::string leaf_error;      // checked when absolute passes
};

class PathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRules, AbsoluteAndLeaf) {
  const auto& c = GetParam();
  auto abs = validate_absolute_path(c.path);
  if (c.absolute_error.empty()) {
    ASSERT_TRUE(abs.ok()) << abs.error().text();
    auto leaf = validate_leaf(c.path);
    if (c.leaf_error.empty()) EXPECT_TRUE(leaf.ok()) << leaf.error().text();
    else {
      ASSERT_FALSE(leaf.ok());
      EXPECT_EQ(leaf.error().message, c.leaf_error);
    }
  } else {
    ASSERT_FALSE(abs.ok());
    EXPECT_EQ(abs.error().code, NativeError::Code::InvalidArgument);
    EXPECT_EQ(abs.error().message, c.absolute_error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathRules,
    ::testing::Values(PathCase{"relative/file.md", "Path must be absolute", ""},
                      PathCase{"", "Path must be absolute", ""},
                      PathCase{"/Users/x/../y/file.md", "Path cannot contain parent or current-directory components", ""},
                      PathCase{std::string("/a/b\0c", 6), "Path contains an invalid null byte", ""},
                      PathCase{"/Users/x/./file.md", "", ""},
                      PathCase{"/a//b/", "", ""},
                      PathCase{"/", "", "Path has no file name"},
                      PathCase{"/a/b.md", "", ""}));

TEST(PathRules, CPathRefusesNul) {
  auto r = c_path(std::string("/a\0b", 4));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Path contains an invalid null byte");
  EXPECT_EQ(*c_path("/a/b"), "/a/b");
}

struct PrefixCase {
  std::string path, prefix;
  bool starts;
};
class PathPrefix : public ::testing::TestWithParam<PrefixCase> {};
TEST_P(PathPrefix, ComponentWise) {
  EXPECT_EQ(path_starts_with(GetParam().path, GetParam().prefix), GetParam().starts)
      << GetParam().path << " vs " << GetParam().prefix;
}
INSTANTIATE_TEST_SUITE_P(Table, PathPrefix,
                         ::testing::Values(PrefixCase{"/A", "/A", true}, PrefixCase{"/A/b/c", "/A", true},
                                           PrefixCase{"/AB", "/A", false}, PrefixCase{"/a/bc", "/a/b", false},
                                           PrefixCase{"/a//b/", "/a/b", true}, PrefixCase{"/a", "/a/b", false},
                                           PrefixCase{"/a/B", "/a/b", false}));

struct ExtensionCase {
  std::string path;
  bool locked, markdown;
};
class Extensions : public ::testing::TestWithParam<ExtensionCase> {};
TEST_P(Extensions, ByPathTextOnly) {
  EXPECT_EQ(is_locked_path(GetParam().path), GetParam().locked) << GetParam().path;
  EXPECT_EQ(is_markdown_path(GetParam().path), GetParam().markdown) << GetParam().path;
}
INSTANTIATE_TEST_SUITE_P(Table, Extensions,
                         ::testing::Values(ExtensionCase{"/a/n.mdlock", true, false}, ExtensionCase{"/a/n.MdLoCk", true, false},
                                           ExtensionCase{"/a/Notes.MD", false, true}, ExtensionCase{"/a/a.Markdown", false, true},
                                           ExtensionCase{"/a/.md", false, false}, ExtensionCase{"/a/md", false, false},
                                           ExtensionCase{"/a/n.md.txt", false, false},
                                           ExtensionCase{"/a/n.\xff" "md", false, false}));

TEST(NativeErrorForms, JsonAndText) {
  auto io = NativeError::io_errno("Open file", std::nullopt, ENOENT);
  EXPECT_EQ(io.to_json(), nlohmann::json::parse(R"j({"code":"io_error","operation":"Open file","path":null,"message":"No such file or directory (os error 2)"})j"));
  EXPECT_EQ(io.text(), "Open file failed: No such file or directory (os error 2)");
  EXPECT_EQ(NativeError::cancelled().to_json(), nlohmann::json::parse(R"({"code":"cancelled"})"));
  auto gone = NativeError::revision_conflict("/a", std::nullopt);
  EXPECT_EQ(gone.to_json(), nlohmann::json::parse(R"({"code":"revision_conflict","path":"/a","currentRevision":null})"));
  EXPECT_EQ(gone.text(), "The file changed outside Velmar: /a");
  EXPECT_EQ(display_path(std::string("/tmp/a\\b\xff")), "/tmp/a/b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmar
