/*
 * Walks temporary trees and checks which entries the callback receives, in what order and at what
 * depth. A helper turns one walk into a list of entries, and the tests then compare that list with
 * the tree they built.
 */
#include "search/tree_walk.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "search_fixture.hpp"

namespace velmar::search {
namespace {

struct Seen {
  std::string path;
  std::size_t depth;
  EntryKind kind;
};

// Names in skip are matched at any level, not as paths. The entry is recorded before the step is
// chosen, so a skipped folder is itself in the list and only its contents are missing.
std::vector<Seen> walk(const std::string& root, std::size_t max_depth, const std::set<std::string>& skip = {}) {
  std::vector<Seen> seen;
  walk_tree(root, WalkOptions{max_depth, true}, [&](const WalkEntry& e) {
    seen.push_back({std::string(e.path), e.depth, e.kind});
    return skip.count(std::string(e.name)) ? WalkStep::SkipChildren : WalkStep::Continue;
  });
  return seen;
}

TEST(TreeWalk, ListsEachDirectoryBeforeItsContentsWithoutFollowingLinks) {
  test::TempDir dir;
  test::write_file(dir / "a/b/c.md", "x");
  test::write_file(dir / "a/skip/hidden.md", "x");
  std::filesystem::create_directory_symlink(dir / "a", dir / "loop");
  const auto seen = walk(dir.path().string(), 64, {"skip"});

  std::vector<std::string> paths;
  for (const auto& s : seen) paths.push_back(s.path.substr(dir.path().string().size()));
  // A path that was not visited gives paths.size(), so equality with the size below means absent
  // and a smaller value means listed.
  const auto pos = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
  ASSERT_EQ(paths.front(), "");
  EXPECT_LT(pos("/a"), pos("/a/b"));
  EXPECT_LT(pos("/a/b"), pos("/a/b/c.md"));
  EXPECT_LT(pos("/a/skip"), static_cast<long>(paths.size()));
  EXPECT_EQ(pos("/a/skip/hidden.md"), static_cast<long>(paths.size()));
  EXPECT_EQ(pos("/loop/b"), static_cast<long>(paths.size()));
  EXPECT_EQ(seen[pos("/loop")].kind, EntryKind::Symlink);
  // Depth counts the parts below the root: a is 1, b is 2, c.md is 3.
  EXPECT_EQ(seen[pos("/a/b/c.md")].depth, 3u);
}

// An entry at the limit is still listed but not entered: folder 3 is at depth 3, and deep.md would
// be at 4. A root that is a plain file yields just itself.
TEST(TreeWalk, StopsAtTheDepthLimit) {
  test::TempDir dir;
  test::write_file(dir / "1/2/3/deep.md", "x");
  const auto seen = walk(dir.path().string(), 3);
  EXPECT_EQ(seen.back().path, (dir / "1/2/3").string());
  EXPECT_EQ(walk((dir / "1/2/3/deep.md").string(), 64).size(), 1u);
}

TEST(TreeWalk, VisitsEverythingBeyondTheOpenHandleCap) {
  // Twenty levels, each with two files and a folder, need more directory
  // handles than the walk keeps open.
  test::TempDir dir;
  std::filesystem::path p = dir.path();
  // One for the root, then three per level: 1 + 20 * 3 = 61.
  std::size_t expected = 1;
  for (int level = 0; level < 20; ++level) {
    test::write_file(p / "x.md", "x");
    test::write_file(p / "y.md", "y");
    p /= "d";
    std::filesystem::create_directory(p);
    expected += 3;
  }
  const auto seen = walk(dir.path().string(), 64);
  std::set<std::string> unique;
  for (const auto& s : seen) unique.insert(s.path);
  EXPECT_EQ(seen.size(), expected);
  // The total alone would miss one entry skipped and another visited twice; the set of paths shows
  // that.
  EXPECT_EQ(unique.size(), expected);
}

// The failure arrives through the callback, as a single entry carrying the error number.
TEST(TreeWalk, ReportsAMissingRootAsAnError) {
  std::vector<int> errors;
  walk_tree("/nonexistent-velmar-root", WalkOptions{64, true}, [&](const WalkEntry& e) {
    errors.push_back(e.error);
    return WalkStep::Continue;
  });
  EXPECT_EQ(errors, std::vector<int>{ENOENT});
}

}  // namespace
}  // namespace velmar::search
