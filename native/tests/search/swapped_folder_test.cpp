// A folder inside a search root that another program keeps exchanging with
// a link to an outside folder: whatever the searches find, no text from
// outside the root may ever reach a result.
#include <gtest/gtest.h>

#include <optional>

#include "search/query_search.hpp"
#include "search/search_fixture.hpp"
#include "search/term_search.hpp"
#include "support/exchange_loop.hpp"

namespace velmar::search {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "outside-marker";
constexpr int kRounds = 30;
// Deeper than the walk keeps folders open, so folders read ahead are
// opened again while the swapping goes on.
constexpr int kDepth = 14;

TEST(SwappedFolder, SearchesNeverReadOutsideTheRoot) {
  test::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path()) / "root", outside = fs::canonical(tmp.path()) / "outside";
  // The same names on both sides, so a read by name during a swap would
  // come back with the marker.
  fs::path in = root / "sub", out = outside;
  for (int level = 0; level < kDepth; ++level) {
    for (int i = 0; i < 20; ++i) {
      const std::string name = "n" + std::to_string(i) + ".md";
      test::write_file(in / name, "inside text");
      test::write_file(out / name, kMarker);
    }
    in /= "d";
    out /= "d";
  }
  test::write_file(outside / "only-outside.md", kMarker);
  fs::create_directory_symlink(outside, root / "link");

  const std::string sub = (root / "sub").string(), link = (root / "link").string();
  // Stopped and joined however the test ends.
  std::optional<test::ExchangeLoop> swapper(std::in_place, sub, link);

  SearchBudgets budgets;
  budgets.batch = 7;  // folders change between batches too
  int escapes = 0, searches = 0;
  for (int i = 0; i < kRounds; ++i) {
    auto by_terms = search_terms("swapped-terms", {root.string()}, {"marker"}, budgets);
    auto by_query = search_paths("swapped-query", {root.string()}, "marker", budgets);
    for (auto* reply : {&by_terms, &by_query}) {
      if (!reply->ok()) continue;
      ++searches;
      escapes += static_cast<int>((**reply)["results"].size());
    }
  }
  const long swaps = swapper->swaps();
  swapper.reset();  // the tree holds still while it is compared
  EXPECT_GT(swaps, kRounds);
  EXPECT_EQ(searches, 2 * kRounds);
  EXPECT_EQ(escapes, 0);
}

}  // namespace
}  // namespace velmar::search
