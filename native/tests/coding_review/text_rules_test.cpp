// The bounded text of a change's side and the path rules of a copy: the
// names never copied and the form of a relative path.
#include <gtest/gtest.h>

#include "coding_review/bounded_text.hpp"
#include "coding_review/limits.hpp"
#include "coding_review/path_rules.hpp"

namespace velmar::coding_review {
namespace {

// The bound is 16,384 bytes, but a cut never splits a character. Four bytes starting at 16,382
// would end at 16,385, so the text is cut back to 16,382. Starting at 16,380 they end at 16,383
// and stay whole.
TEST(BoundedText, CutsBackToACharacterStart) {
  const std::string four = "\xF0\x9F\x98\x80";
  const struct {
    const char* name;
    std::string text;
    // Length in bytes of the expected beginning of the text.
    std::size_t kept;
    bool truncated;
  } table[] = {
      {"empty", "", 0, false},
      {"short", "hello", 5, false},
      {"exactly the bound", std::string(16384, 'a'), 16384, false},
      {"one byte over", std::string(16385, 'a'), 16384, true},
      {"20,000 ASCII bytes", std::string(20000, 'a'), 16384, true},
      {"a four-byte character at 16,382", std::string(16382, 'a') + four + "b", 16382, true},
      {"a four-byte character ending at the bound", std::string(16380, 'a') + four + "b", 16384, true},
      {"a two-byte character across the bound", std::string(16383, 'a') + "\xC3\xA9", 16383, true},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    const BoundedText b = bounded_text(c.text);
    // Comparing with a prefix of the input also shows that the kept bytes are not altered.
    EXPECT_EQ(b.text, c.text.substr(0, c.kept));
    EXPECT_EQ(b.truncated, c.truncated);
  }
}

// A match in any component excludes the whole path. Folder names match exactly and by case, so
// Build/x stays, while the .mdlock ending matches in any case. The .env rule looks at the start of
// a name: .envrc is out, a.envx is in. A path that is not UTF-8 is out too.
TEST(PathRules, Excluded) {
  const struct {
    const char* path;
    bool excluded;
  } table[] = {
      {"src/main.c", false},      {"node_modules/a/b.js", true}, {"a/target/x", true},
      {".env", true},             {"deploy/.env.production", true}, {".envrc", true},
      {".en", false},             {"Secret.MDLOCK", true},       {"notes.mdlock", true},
      {".mdlock", true},          {".velmar-apply-1", true},     {".velmar-apply", false},
      {"auth.json", true},        {"docs/credentials.json", true}, {"Build/x", false},
      {"src/\xff.c", true},       {".gitignore", false},         {".git/config", true},
      {"node_modules", true},     {"a/node_modules/b.js", true}, {"target/x", true},
      {".env.production", true},  {"src/.git/config", true},     {"a/auth.json", true},
      {".velmar-resources", true}, {".velmar-command-tmp/x", true}, {"a/.velmar-command-home", true},
      {"x/\xff.c", true},         {".ssh/id", true},             {"environment.txt", false},
      {"build.sh", false},        {"mdlock", false},             {"a.envx/b", false},
      {"dist2", false},
  };
  for (const auto& c : table) EXPECT_EQ(excluded(c.path), c.excluded) << c.path;
}

// Empty and "." components are accepted inside a path and add nothing to its depth, but a leading
// "./" is refused. U+009F is the last C1 control character and refused; U+00A0 just after it is
// accepted.
TEST(PathRules, Relative) {
  // 32 components and a trailing slash, which does not count as another. Appending "e" makes 33
  // and passes the limit.
  std::string deep;
  for (int i = 0; i < 32; ++i) deep += "d/";
  const struct {
    std::string path;
    bool accepted;
  } table[] = {
      {"src/main.c", true},
      {"a//b/./c/", true},
      {"", false},
      {"/etc/passwd", false},
      {"./a", false},
      {"a/../b", false},
      {"..", false},
      {"a\\b", false},
      {"tab\there", false},
      {"del\x7f", false},
      {"c1\xC2\x9F", false},
      {"nbsp\xC2\xA0ok", true},
      {std::string(1024, 'a'), true},
      {std::string(1025, 'a'), false},
      {[] { std::string s = "a"; for (int i = 1; i < 32; ++i) s += "/a"; return s; }(), true},
      {[] { std::string s = "a"; for (int i = 1; i < 33; ++i) s += "/a"; return s; }(), false},
      {"a.c", true},
      {"src/a.c", true},
      {"a//b", true},
      {"a/./b", true},
      {"a/b/", true},
      {".gitignore", true},
      {std::string(1024, 'x'), true},
      {deep, true},  // 32 components and a trailing slash
      {deep + "e", false},
      {"../x", false},
      {"a\tb", false},
      {"a\x7f", false},
      {"\xc2\x85", false},
      {std::string(1025, 'x'), false},
      // Not UTF-8: no text, so no path inside the project.
      {"x/\xff", false},
  };
  for (const auto& c : table) {
    auto r = relative(c.path);
    EXPECT_EQ(r.ok(), c.accepted) << c.path;
    // Every refusal carries the same message, whatever the cause. The condition keeps a wrongly
    // accepted row from being asked for an error.
    if (!r.ok()) {
      EXPECT_EQ(r.error().message, kOutsidePath);
    }
  }
}

}  // namespace
}  // namespace velmar::coding_review
