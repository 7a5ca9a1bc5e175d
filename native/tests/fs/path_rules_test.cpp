// Path text rules, extension tests and the error record's forms.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fs/path_extension.hpp"
#include "fs/path_syntax.hpp"
#include "support/native_error.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

// Each row gives the outcome of validate_absolute_path and then validate_leaf for one path. The
// path is a std::string, not a C string, so a row can hold a NUL byte in the middle.
struct PathCase {
  std::string path;
  std::string absolute_error;  // empty: passes
  std::string leaf_error;      // checked when absolute passes
};

class PathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRules, AbsoluteAndLeaf) {
  const auto& c = GetParam();
  // The two checks run in the order a caller would use them, and the leaf check runs only on a
  // path the first one accepts. The row "/" shows why both are needed: it is absolute, so it
  // passes here, yet it names no entry and fails below.
  auto abs = validate_absolute_path(c.path);
  if (c.absolute_error.empty()) {
    // ASSERT rather than EXPECT: if an expected pass fails, the test ends here and the leaf result
    // is not judged on a path that was already refused.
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

// The NUL row gives its length, 6, because a plain literal would end at the NUL and become "/a/b",
// which passes. A ".." component is refused, while "." in the middle, doubled slashes and a
// trailing slash are accepted, although the error text speaks of current-directory components too.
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

// The length 4 keeps the bytes after the NUL in the string. A C call given this text would stop at
// the NUL and act on "/a", a different entry, so c_path must fail rather than hand it over. A path
// without a NUL comes back unchanged.
TEST(PathRules, CPathRefusesNul) {
  auto r = c_path(std::string("/a\0b", 4));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Path contains an invalid null byte");
  EXPECT_EQ(*c_path("/a/b"), "/a/b");
}

TEST(PathRules, LeafOfItsOwnAlone) {
  // Checked alone, a path ending in ".." has no file name; a name that is not
  // UTF-8 is refused elsewhere, at the boundary, not here.
  EXPECT_EQ(validate_leaf("/a/..").error().message, "Path has no file name");
  // The byte 0xFF occurs in no UTF-8 sequence, so this name is certainly not UTF-8, and it must
  // still pass as a file name.
  EXPECT_TRUE(validate_leaf("/a/\xff.md").ok());
}

// One entry under several spellings is the same entry; a missing path is
// never the same entry as anything, itself included.
TEST(PathRules, SameEntryFollowsLinksAndSpellings) {
  test::TempDir dir;
  // The third name is only a path: nothing is ever written there, which is what the last two
  // checks rely on.
  const auto a = dir.path() / "a.md", b = dir.path() / "b.md", missing = dir.path() / "none.md";
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before anything compares it.
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  std::filesystem::create_symlink(a, dir.path() / "link.md");
  EXPECT_TRUE(paths_resolve_to_same_entry(a, dir.path() / "link.md"));
  // The odd spelling is built by joining strings, so the doubled slash and the "." reach the
  // function as written. Both spellings lead to one file, so comparing the texts would give the
  // wrong answer.
  EXPECT_TRUE(paths_resolve_to_same_entry(a, dir.path().string() + "//./a.md"));
  EXPECT_FALSE(paths_resolve_to_same_entry(a, b));
  // The missing side decides the answer whatever the other side is; the function answers false
  // here instead of reporting an error.
  EXPECT_FALSE(paths_resolve_to_same_entry(a, missing));
  EXPECT_FALSE(paths_resolve_to_same_entry(missing, missing));
}

struct PrefixCase {
  std::string path, prefix;
  bool starts;
};
class PathPrefix : public ::testing::TestWithParam<PrefixCase> {};
TEST_P(PathPrefix, ComponentWise) {
  // Both strings are printed on failure because neither alone tells which row broke.
  EXPECT_EQ(path_starts_with(GetParam().path, GetParam().prefix), GetParam().starts)
      << GetParam().path << " vs " << GetParam().prefix;
}
// Whole components are compared, not characters: "/AB" begins with the text "/A", but its first
// component AB is not A, so the answer is false. "/a//b/" splits into a and b like its prefix, so
// it is true. A path shorter than its prefix is false, a path is its own prefix, and letter case
// counts.
INSTANTIATE_TEST_SUITE_P(Table, PathPrefix,
                         ::testing::Values(PrefixCase{"/A", "/A", true}, PrefixCase{"/A/b/c", "/A", true},
                                           PrefixCase{"/AB", "/A", false}, PrefixCase{"/a/bc", "/a/b", false},
                                           PrefixCase{"/a//b/", "/a/b", true}, PrefixCase{"/a", "/a/b", false},
                                           PrefixCase{"/a/B", "/a/b", false}));

// The two flags are separate answers from two functions, and no row sets both: the last extension
// decides, so "a.md.mdlock" is locked and "n.mdlock.md" is Markdown.
struct ExtensionCase {
  std::string path;
  bool locked, markdown;
};
class Extensions : public ::testing::TestWithParam<ExtensionCase> {};
// None of these paths is created first, so the answers must come from the text without looking at
// the disk.
TEST_P(Extensions, ByPathTextOnly) {
  EXPECT_EQ(is_locked_path(GetParam().path), GetParam().locked) << GetParam().path;
  EXPECT_EQ(is_markdown_path(GetParam().path), GetParam().markdown) << GetParam().path;
  // A walk tells an entry by its name alone, with the same answer.
  const auto name = std::filesystem::path(GetParam().path).filename().string();
  // filename() is empty for a path that ends in a slash, such as "/a.md/", although the path
  // functions still see a.md as its last component. Such rows have no name to compare and skip
  // this check; "/a/n.mdlock/.." does not, since its name is "..".
  if (!name.empty()) {
    EXPECT_EQ(is_markdown_name(name), GetParam().markdown) << name;
  }
}
// Extensions match in any letter case. A name that is nothing but the extension, such as ".md" or
// ".mdlock", counts as having none, and so does "md" without a dot.
INSTANTIATE_TEST_SUITE_P(Table, Extensions,
                         ::testing::Values(ExtensionCase{"/a/n.mdlock", true, false}, ExtensionCase{"/a/n.MdLoCk", true, false},
                                           ExtensionCase{"/a/Notes.MD", false, true}, ExtensionCase{"/a/a.Markdown", false, true},
                                           ExtensionCase{"/a/.md", false, false}, ExtensionCase{"/a/md", false, false},
                                           ExtensionCase{"/a/n.md.txt", false, false},
                                           ExtensionCase{"/a/n.\xff" "md", false, false},
                                           ExtensionCase{"/a/a.md.mdlock", true, false},
                                           ExtensionCase{"/a/.mdlock", false, false},
                                           ExtensionCase{"/a/n.mdlock.md", false, true},
                                           ExtensionCase{"/a/n.mdlck", false, false},
                                           ExtensionCase{"/a/x.mkd", false, false},
                                           // The name is the last component, whatever follows it.
                                           ExtensionCase{"/a/n.mdlock/", true, false},
                                           ExtensionCase{"/a/n.md/./", false, true},
                                           ExtensionCase{"/a/n.mdlock/..", false, false},
                                           ExtensionCase{"/a.md/", false, true}));

// The expected JSON is kept as text and parsed in the test, so spacing and key order in a row do
// not matter.
struct FormCase {
  NativeError error;
  const char* json;
  const char* text;
};
class NativeErrorForm : public ::testing::TestWithParam<FormCase> {};
TEST_P(NativeErrorForm, EveryCodeHasItsKeysAndItsText) {
  // Whole objects are compared, so an extra key fails as surely as a missing one, and a key
  // holding null differs from an absent key.
  EXPECT_EQ(GetParam().error.to_json(), nlohmann::json::parse(GetParam().json));
  EXPECT_EQ(GetParam().error.text(), GetParam().text);
}
// Builds an error from its code and lets the row set the fields that matter. The parameter is a
// plain function pointer, so the lambdas passed in must capture nothing.
NativeError with(NativeError::Code code, void (*fill)(NativeError&)) {
  NativeError e{code};
  fill(e);
  return e;
}
// The rate-limited code appears twice: without a wait the key is still written, as null, and with
// 30 it holds the number, while the text is "Slow." both times. A revision conflict likewise
// carries its revision in the JSON but not in the text.
INSTANTIATE_TEST_SUITE_P(
    Table, NativeErrorForm,
    ::testing::Values(
        FormCase{NativeError::access_denied("/a"), R"({"code":"access_denied","path":"/a"})", "Access is not allowed: /a"},
        FormCase{NativeError::invalid("Bad."), R"({"code":"invalid_argument","message":"Bad."})", "Bad."},
        FormCase{NativeError::not_found("/a"), R"({"code":"not_found","path":"/a"})", "Path does not exist: /a"},
        FormCase{NativeError::already_exists("/a"), R"({"code":"already_exists","path":"/a"})", "A file already exists at: /a"},
        FormCase{NativeError::revision_conflict("/a", "r"), R"({"code":"revision_conflict","path":"/a","currentRevision":"r"})",
                 "The file changed outside Velmar: /a"},
        FormCase{NativeError::busy("Backup"), R"({"code":"busy","operation":"Backup"})", "Backup is already in progress"},
        FormCase{NativeError::limit_reached("n is 1"), R"({"code":"limit_reached","limit":"n is 1"})", "Operation limit reached: n is 1"},
        FormCase{with(NativeError::Code::CalendarTimeout, [](NativeError& e) { e.operation = "Calendar list"; }),
                 R"({"code":"calendar_timeout","operation":"Calendar list"})", "Calendar list timed out waiting for Calendar"},
        FormCase{with(NativeError::Code::CloudUnauthenticated, [](NativeError& e) { e.message = "Sign in."; }),
                 R"({"code":"cloud_unauthenticated","message":"Sign in."})", "Sign in."},
        FormCase{with(NativeError::Code::CloudConflict, [](NativeError& e) { e.message = "Taken."; }),
                 R"({"code":"cloud_conflict","message":"Taken."})", "Taken."},
        FormCase{with(NativeError::Code::CloudRateLimited, [](NativeError& e) { e.message = "Slow."; }),
                 R"({"code":"cloud_rate_limited","message":"Slow.","retryAfter":null})", "Slow."},
        FormCase{with(NativeError::Code::CloudRateLimited, [](NativeError& e) { e.message = "Slow."; e.retry_after = 30; }),
                 R"({"code":"cloud_rate_limited","message":"Slow.","retryAfter":30})", "Slow."},
        FormCase{with(NativeError::Code::CloudOffline, [](NativeError& e) { e.message = "Offline."; }),
                 R"({"code":"cloud_offline","message":"Offline."})", "Offline."},
        FormCase{NativeError::locked("Locked."), R"({"code":"locked","message":"Locked."})", "Locked."},
        FormCase{NativeError::unsupported("No."), R"({"code":"unsupported","message":"No."})", "No."},
        FormCase{NativeError::io_message("Open file", "/a", "gone"), R"({"code":"io_error","operation":"Open file","path":"/a","message":"gone"})",
                 "Open file failed for /a: gone"}));

// A system error of any kind is an io_error: only callers that test the
// kind turn it into not_found or already_exists.
TEST(NativeErrorForms, IoNeverLooksAtTheKind) {
  for (int err : {ENOENT, EEXIST}) {
    // The generic category makes the number an errno value, which is what the strerror text below
    // is compared with. The path holds a backslash, and the record must show it as "/a/b".
    auto e = NativeError::io("Open file", std::filesystem::path("/a\\b"), std::error_code(err, std::generic_category()));
    EXPECT_EQ(e.code, NativeError::Code::IoError);
    EXPECT_EQ(e.io_path, "/a/b");
    // The expected text is built from strerror at run time, so it follows the platform's own
    // wording; the number in brackets is the raw errno.
    EXPECT_EQ(e.message, std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
  }
}

TEST(NativeErrorForms, JsonAndText) {
  // Without a path the JSON key stays, as null, but the text drops its "for" part: "Open file
  // failed: ..." against "Open file failed for /a: ..." in the table.
  auto io = NativeError::io_errno("Open file", std::nullopt, ENOENT);
  // The raw string needs its own delimiter j: the message ends in a bracket followed by a quote,
  // which would close a plain raw string too early.
  EXPECT_EQ(io.to_json(), nlohmann::json::parse(R"j({"code":"io_error","operation":"Open file","path":null,"message":"No such file or directory (os error 2)"})j"));
  EXPECT_EQ(io.text(), "Open file failed: No such file or directory (os error 2)");
  EXPECT_EQ(NativeError::cancelled().to_json(), nlohmann::json::parse(R"({"code":"cancelled"})"));
  // With no current revision to report the key is null rather than left out, so a reader can tell
  // this from a record of another kind. The text is the same with or without a revision.
  auto gone = NativeError::revision_conflict("/a", std::nullopt);
  EXPECT_EQ(gone.to_json(), nlohmann::json::parse(R"({"code":"revision_conflict","path":"/a","currentRevision":null})"));
  EXPECT_EQ(gone.text(), "The file changed outside Velmar: /a");
  // Two changes at once: the backslash becomes a slash, and the lone 0xFF byte becomes EF BF BD,
  // the UTF-8 form of the replacement character U+FFFD, so the result is valid UTF-8.
  EXPECT_EQ(display_path(std::string("/tmp/a\\b\xff")), "/tmp/a/b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmar
