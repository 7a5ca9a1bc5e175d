// The names never copied and the form of a relative path.
#include "coding/paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmar::coding {
namespace {

TEST(CodingPaths, Exclusions) {
  for (const char* path : {"node_modules", "a/node_modules/b.js", "target/x", ".env", ".env.production", ".envrc",
                           "src/.git/config", "Secret.MDLOCK", "notes.mdlock", ".velmar-apply-1", "a/auth.json",
                           ".velmar-resources", "x/\xff.c", ".ssh/id"})
    EXPECT_TRUE(excluded(path)) << path;
  for (const char* path : {"src/main.c", "environment.txt", "build.sh", ".gitignore", "mdlock", "a.envx/b", "dist2"})
    EXPECT_FALSE(excluded(path)) << path;
}

// deep has 32 parts, the most accepted; adding e makes 33. That is just 65 bytes, far below the
// limit of 1024, so depth alone refuses it. A dot part passes inside a path but not at its start.
TEST(CodingPaths, RelativeForms) {
  std::string deep;
  for (int i = 0; i < 32; ++i) deep += "d/";
  for (const std::string& ok : std::vector<std::string>{"a.c", "src/a.c", "a//b", "a/./b", "a/b/", ".gitignore", std::string(1024, 'x'), deep})
    EXPECT_TRUE(relative(ok)) << ok;
  for (const std::string& bad : std::vector<std::string>{"", "/etc/passwd", "../x", "a/../b", "./a", "a\\b", "a\tb", "a\x7f", "\xc2\x85",
                          std::string(1025, 'x'), deep + "e", "x/\xff"}) {
    auto r = relative(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, "Coding paths must stay inside the selected project");
  }
}

}  // namespace
}  // namespace velmar::coding
