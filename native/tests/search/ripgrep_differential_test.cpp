// The query search against ripgrep on the same plain ASCII tree: the files
// whose body matches must be exactly the files ripgrep lists.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "search/query_search.hpp"
#include "search_fixture.hpp"
#include "support/bounded_child.hpp"

namespace velmar::search {
namespace {

// Runs rg and returns the paths it lists; fails the test when rg cannot run.
std::set<std::string> ripgrep_files(const std::string& root, const std::string& query) {
  // The options bring ripgrep to the rules of the search: -F and -i compare a literal string
  // without case, --no-ignore keeps ignore files from hiding anything, and the globs admit the
  // same extensions in either case. Hidden entries and symbolic links are skipped by ripgrep's
  // defaults.
  std::vector<std::string> args = {"rg",        "-l",       "-i",           "-F",         "-j4",
                                   "--no-ignore", "--one-file-system", "--max-depth", "65",
                                   "--iglob",   "*.md",     "--iglob",      "*.markdown", "-e",
                                   query,       root};
  const test::ChildRun run = test::run_bounded(std::move(args));
  // Only the start is checked, not the exit code, because rg exits with 1 when nothing matches, as
  // for "absent-word".
  EXPECT_TRUE(run.started) << "ripgrep (rg) is required";
  const std::string& text = run.out;
  std::set<std::string> files;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    files.insert(text.substr(start, end - start));
  return files;
}

std::set<std::string> content_matches(const std::string& root, const std::string& query) {
  auto reply = search_paths("differential", {root}, query);
  EXPECT_TRUE(reply.ok());
  std::set<std::string> files;
  if (!reply.ok()) return files;
  for (const auto& r : (*reply)["results"]) {
    const auto& m = r["matches"];
    // ripgrep does not search file names, so a result that matched only elsewhere than in the body
    // must not enter the comparison.
    if (std::find(m.begin(), m.end(), "content") != m.end()) files.insert(r["path"].get<std::string>());
  }
  return files;
}

TEST(RipgrepDifferential, AgreesOnWhichFilesMatch) {
  test::TempDir dir;
  const auto root = dir / "corpus";
  // The fixed seed gives the same corpus on every run, so a difference can be reproduced.
  std::mt19937 random(7);
  const std::vector<std::string> words = {"alpha", "Beta", "GAMMA", "delta", "release notes", "Plan", "x-ray",
                                          "tea",   "team", "steam", "Q3",    "budget",        "ZETA", "new line"};
  auto pick = [&](std::size_t n) { return words[random() % n]; };
  const std::vector<std::string> dirs = {"", "a", "a/b", "a/b/c", ".hidden", "c", "c/.git", "d/e/f/g"};
  const std::vector<std::string> extensions = {".md", ".MD", ".markdown", ".txt", ".mdlock"};
  for (int i = 0; i < 400; ++i) {
    std::string text;
    const auto lines = random() % 6;
    for (std::size_t l = 0; l < lines; ++l) {
      // Each line joins five picks with spaces, so "a b" can match across two neighbours, as in
      // "alpha budget", and "tea" also matches inside "team" and "steam".
      for (int w = 0; w < 5; ++w) text += pick(words.size()) + (w == 4 ? "\n" : " ");
    }
    const auto& folder = dirs[random() % dirs.size()];
    test::write_file(root / folder / ("file" + std::to_string(i) + extensions[random() % extensions.size()]), text);
  }
  // If either side followed links, it would list paths below "linked" or the outside file, and the
  // sets would differ.
  std::filesystem::create_symlink(root / "a/b", root / "linked");
  test::write_file(dir / "outside.md", "alpha");
  std::filesystem::create_symlink(dir / "outside.md", root / "outside-link.md");

  for (const std::string query : {"alpha", "beta", "tea", "team", "release notes", "a b", "es no", "x-ray", "q3",
                                  "ZETA new", "absent-word"}) {
    const auto ours = content_matches(root.string(), query);
    EXPECT_EQ(ours, ripgrep_files(root.string(), query)) << "query: " << query;
  }
}

}  // namespace
}  // namespace velmar::search
