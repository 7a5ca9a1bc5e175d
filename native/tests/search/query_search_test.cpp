/*
 * Runs the query search on small temporary trees and checks its JSON reply, then tests the walk
 * and the cancellation guard beneath it on their own. The reply tests go through search_paths,
 * often by way of search, which turns an error into a test failure, and by_path, which makes the
 * results a lookup by path. Two tests call walk_markdown with a matcher of their own, because they
 * must control on which thread and at what moment a file is being matched. A guard's flag is set
 * through its request id by cancel_search, so the guard has to stay alive while a walk reads that
 * flag.
 */
#include "search/query_search.hpp"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "search/search_guard.hpp"
#include "search/search_text.hpp"
#include "search/tree_walk.hpp"
#include "support/processor_count.hpp"
#include "search_fixture.hpp"

namespace velmar::search {
namespace {

// Two results with the same path fold into one entry, the later one winning, so the size of this
// map counts distinct paths. A test about duplicates or order has to read the results array
// itself.
std::map<std::string, Json> by_path(const Json& reply) {
  std::map<std::string, Json> out;
  for (const auto& r : reply["results"]) out[r["path"].get<std::string>()] = r["matches"];
  return out;
}

// An error is recorded with ADD_FAILURE and the test goes on with a null Json, because the ASSERT
// macros only work in functions that return void.
Json search(const std::filesystem::path& root, const std::string& query, const SearchBudgets& budgets = {}) {
  auto reply = search_paths("test-search", {root.string()}, query, budgets);
  if (!reply.ok()) ADD_FAILURE() << reply.error().text();
  return reply.ok() ? *reply : Json();
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The number of roots is enough here: the test repeats one existing directory that many times, so
// a refusal can only come from the arguments and not from a missing folder.
struct ArgumentCase {
  const char* name;
  std::size_t roots;
  std::string query;
  std::string request_id;
  const char* message;  // null: accepted
};

class SearchArguments : public ::testing::TestWithParam<ArgumentCase> {};

// The message is compared in full, so a case also pins which check answers first when several
// arguments are bad. TooManyRoots passes an empty query and an empty id as well, yet must be
// refused for its 33 roots.
TEST_P(SearchArguments, AreCheckedBeforeWalking) {
  test::TempDir dir;
  const auto& c = GetParam();
  std::vector<std::string> roots(c.roots, dir.path().string());
  auto reply = search_paths(c.request_id, roots, c.query);
  if (!c.message) {
    EXPECT_TRUE(reply.ok()) << reply.error().text();
    return;
  }
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, c.message);
}

// The lengths sit on both sides of each limit. PaddedLongQuery is 260 characters long but 256 once
// its outer spaces are trimmed, so it is accepted. MultibyteQueryCountsCharacters is 512 bytes in
// UTF-8 but 256 characters, so it is accepted too, while the request id is limited in bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchArguments,
    ::testing::Values(
        ArgumentCase{"NoRoots", 0, "x", "id", "Search requires between 1 and 32 roots"},
        ArgumentCase{"TooManyRoots", 33, "", "", "Search requires between 1 and 32 roots"},
        ArgumentCase{"ThirtyTwoRoots", 32, "x", "id", nullptr},
        ArgumentCase{"OnlySpaces", 1, " \t ", "id", "Search query must contain between 1 and 256 characters"},
        ArgumentCase{"PaddedLongQuery", 1, "  " + std::string(256, 'q') + "  ", "id", nullptr},
        ArgumentCase{"QueryTooLong", 1, std::string(257, 'q'), "id",
                     "Search query must contain between 1 and 256 characters"},
        ArgumentCase{"MultibyteQueryCountsCharacters", 1, repeat("é", 256), "id", nullptr},
        ArgumentCase{"EmptyRequestId", 1, "x", "", "Search request ID must contain between 1 and 256 bytes"},
        ArgumentCase{"LongRequestId", 1, "x", std::string(257, 'r'),
                     "Search request ID must contain between 1 and 256 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The query is padded and capitalised to show that it is trimmed and compared without case. In
// lists.md the only task with the word is flagged as deleted, so tasks is missing from its
// matches, while "Plans" matches as a substring. The name plan.txt matches as well, but the file
// is not Markdown and stays out, which leaves four results.
TEST(SearchPaths, ReportsWhereEachFileMatches) {
  test::TempDir dir;
  test::write_file(dir / "Plan.md", "Nothing here");
  test::write_file(dir / "body.md", "The PLAN is set");
  test::write_file(dir / "lists.md",
                   "---\nnotes:\n  - plan one\ntasks:\n  - x\n    deleted: false\n  - plan b\n    deleted: true\n"
                   "resources: Plans\n---\nbody");
  test::write_file(dir / "greek.md", "---\ntitle: t\n---\nΌΛΑ ΚΑΛΆ plan");
  test::write_file(dir / "none.md", "nothing");
  test::write_file(dir / "plan.txt", "plan");
  const auto results = by_path(search(dir.path(), "  Plan "));
  // The map's at throws for an absent path, so a file that was not found fails the test instead of
  // comparing as an empty value.
  const auto at = [&](const char* name) { return results.at((dir / name).string()); };
  EXPECT_EQ(results.size(), 4u);
  EXPECT_EQ(at("Plan.md"), Json::parse(R"(["name"])"));
  EXPECT_EQ(at("body.md"), Json::parse(R"(["content"])"));
  EXPECT_EQ(at("lists.md"), Json::parse(R"(["notes","resources"])"));
  EXPECT_EQ(at("greek.md"), Json::parse(R"(["content"])"));
}

// Case is folded but accents are not: "CAFÉ" matches "café", plain "cafe" does not. The decomposed
// file spells the last letter as e followed by a combining accent (U+0301), which is not the same
// text as the single character in the query, so it is not found either.
TEST(SearchPaths, MatchesAccentsOnlyAsWritten) {
  test::TempDir dir;
  test::write_file(dir / "upper.md", "CAFÉ");
  test::write_file(dir / "plain.md", "cafe");
  test::write_file(dir / "decomposed.md", "cafe\xCC\x81");
  test::write_file(dir / "spaced.md", "café au lait");
  const auto accented = by_path(search(dir.path(), "café"));
  EXPECT_EQ(accented.size(), 2u);
  EXPECT_TRUE(accented.count((dir / "upper.md").string()));
  EXPECT_TRUE(accented.count((dir / "spaced.md").string()));
  EXPECT_EQ(by_path(search(dir.path(), "café au")).size(), 1u);
  // The query is one phrase, not a set of words: both words are in spaced.md, but not in this
  // order.
  EXPECT_EQ(by_path(search(dir.path(), "au café")).size(), 0u);
}

TEST(SearchPaths, FollowsTheWalkRules) {
  test::TempDir dir;
  const auto root = dir / "root";
  test::write_file(root / "a.MD", "term");
  test::write_file(root / "b.markdown", "term");
  test::write_file(root / "c.mdlock", "term");
  test::write_file(root / ".hidden.md", "term");
  test::write_file(root / ".git/inside.md", "term");
  test::write_file(dir / "outside.md", "term");
  std::filesystem::create_symlink(dir / "outside.md", root / "link.md");
  std::filesystem::path deep = root;
  // Builds 63 nested folders, so at64.md lies 64 levels below the root and is the deepest file
  // still found. The file in the next folder, at level 65, must be left out.
  for (int i = 0; i < 63; ++i) deep /= "d";
  test::write_file(deep / "at64.md", "term");
  test::write_file(deep / "d/at65.md", "term");
  test::write_file(dir / ".dotroot/x.md", "term");

  const auto results = by_path(search(root, "term"));
  EXPECT_EQ(results.size(), 3u);
  EXPECT_TRUE(results.count((root / "a.MD").string()));
  EXPECT_TRUE(results.count((root / "b.markdown").string()));
  EXPECT_TRUE(results.count((deep / "at64.md").string()));
  // The rule for hidden names applies to the root as well: x.md has an ordinary name, but the
  // folder given as root starts with a dot.
  EXPECT_TRUE(by_path(search(dir / ".dotroot", "term")).empty());

  // A single file is a root of its own; the same root twice is walked twice.
  auto twice = search_paths("twice", {(root / "a.MD").string(), (root / "a.MD").string()}, "md");
  ASSERT_TRUE(twice.ok());
  // Counted on the array, since by_path would fold the two equal paths into one. The query "md" is
  // found in the extension, which belongs to the name that is searched.
  EXPECT_EQ((*twice)["results"].size(), 2u);
  EXPECT_EQ((*twice)["results"][0]["matches"], Json::parse(R"(["name"])"));
}

// A name that is not UTF-8 would come back in its lossy form, which may be
// the name of another file: such entries (and what is below them) are left
// out, and the file with the lossy name itself is found once.
TEST(SearchPaths, LeavesOutNamesThatAreNotUtf8) {
  test::TempDir dir;
  test::write_file(dir / "bad\xff.md", "term");
  test::write_file(dir / "bad\xEF\xBF\xBD.md", "term");
  test::write_file(dir / "dir\xfe" / "inside.md", "term");
  const auto results = by_path(search(dir.path(), "term"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results.count((dir / "bad\xEF\xBF\xBD.md").string()));
}

// The two kinds of unreadable file differ. Text that is not UTF-8 counts as a warning and drops
// the file, even though the name term-latin1.md contains the query. Text over the size limit gives
// no warning: the file can still match by name, as term-huge.md does, but its body is not
// searched, so the word at the end of huge.md is not found.
TEST(SearchPaths, CountsUnreadableFilesAsWarnings) {
  test::TempDir dir;
  test::write_file(dir / "term-latin1.md", "caf\xE9");
  test::write_file(dir / "term-huge.md", std::string(kSearchTextLimit + 1, 'a'));
  test::write_file(dir / "huge.md", std::string(kSearchTextLimit + 1, 'a') + "term");
  const auto reply = search(dir.path(), "term");
  EXPECT_EQ(reply["warnings"], 1);
  const auto results = by_path(reply);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(results.at((dir / "term-huge.md").string()), Json::parse(R"(["name"])"));
  EXPECT_FALSE(reply.contains("stopReason"));
  EXPECT_EQ(reply["partial"], false);
  // Position 1 is directly after the opening brace, so requestId must be the first key of the
  // serialised reply. This depends on the Json type keeping its keys in insertion order.
  EXPECT_EQ(reply.dump().find("\"requestId\""), 1u);
}

// A budget that runs out is not an error: the reply is still ok, holds what was found so far and
// names the budget in stopReason.
TEST(SearchPaths, StopsAtEachBudget) {
  test::TempDir dir;
  for (int i = 0; i < 10; ++i) test::write_file(dir / ("f" + std::to_string(i) + ".md"), "hit");
  SearchBudgets results;
  // Exactly as many results as there are files: reaching the budget already makes the reply
  // partial, even with nothing left to find. Ten files in batches of 3 also make the last batch an
  // incomplete one.
  results.results = 10;
  results.batch = 3;
  auto reply = search(dir.path(), "hit", results);
  EXPECT_EQ(reply["results"].size(), 10u);
  EXPECT_EQ(reply["partial"], true);
  EXPECT_EQ(reply["stopReason"], "result_limit");

  SearchBudgets entries;
  entries.entries = 5;  // the root and four files
  reply = search(dir.path(), "hit", entries);
  EXPECT_EQ(reply["results"].size(), 4u);
  EXPECT_EQ(reply["stopReason"], "entry_limit");

  SearchBudgets files;
  files.files = 7;
  reply = search(dir.path(), "hit", files);
  EXPECT_EQ(reply["results"].size(), 7u);
  EXPECT_EQ(reply["stopReason"], "file_limit");

  SearchBudgets deadline;
  // Has already passed when the walk starts, so not even the first file is reported.
  deadline.deadline = std::chrono::seconds(0);
  reply = search(dir.path(), "hit", deadline);
  EXPECT_EQ(reply["results"].size(), 0u);
  EXPECT_EQ(reply["stopReason"], "deadline");
}

// Batches are matched while the walk goes on, yet results keep walk order
// across every batch.
TEST(SearchWalk, KeepsWalkOrderAcrossBatches) {
  // Makes 63 files, which at 4 to a batch are 15 full batches and one of 3, so many batch borders
  // are crossed.
  test::TempDir dir;
  for (int f = 0; f < 7; ++f)
    for (int i = 0; i < 9; ++i)
      test::write_file(dir / ("folder" + std::to_string(f)) / ("n" + std::to_string(i) + ".md"), "hit");
  std::vector<std::string> walked;
  // The expected order is taken from the walk itself and not from a sorted list, so the test makes
  // no assumption about the order in which folders are listed.
  walk_tree(dir.path().string(), WalkOptions{64, true}, [&](const WalkEntry& e) {
    if (e.kind == EntryKind::File) walked.emplace_back(e.path);
    return WalkStep::Continue;
  });
  SearchBudgets small;
  small.batch = 4;
  const auto reply = search(dir.path(), "hit", small);
  std::vector<std::string> found;
  for (const auto& r : reply["results"]) found.push_back(r["path"].get<std::string>());
  EXPECT_EQ(found, walked);
}

// A search that reaches the result budget ends where that batch was filled:
// what the walk met beyond it (here a second root that is missing) is no
// warning, however far the walk went on while the batch was matched.
TEST(SearchWalk, CountsNoWarningBeyondTheBatchThatReachedTheResultBudget) {
  test::TempDir dir;
  test::write_file(dir / "a.md", "hit");
  test::write_file(dir / "b.md", "hit");
  const std::vector<std::string> roots = {dir.path().string(), (dir / "missing").string()};
  struct Case {
    std::size_t results;
    const char* stop_reason;  // null: none
    int warnings;
  };
  // With a budget of 2 the first batch, a.md and b.md, fills it, so the missing root is not
  // counted. With a budget of 3 the same batch leaves room, the search goes on to the missing root
  // and reports one warning and no stop reason.
  for (const auto& c : {Case{2, "result_limit", 0}, Case{3, nullptr, 1}}) {
    SearchBudgets budgets;
    budgets.batch = 2;
    budgets.results = c.results;
    auto reply = search_paths("test-search", roots, "hit", budgets);
    ASSERT_TRUE(reply.ok()) << reply.error().text();
    EXPECT_EQ((*reply)["results"].size(), 2u);
    EXPECT_EQ((*reply)["warnings"], c.warnings) << c.results;
    EXPECT_EQ((*reply).contains("stopReason"), c.stop_reason != nullptr) << c.results;
    if (c.stop_reason) {
      EXPECT_EQ((*reply)["stopReason"], c.stop_reason);
    }
  }
}

TEST(SearchGuard, AllowsTwoSearchesAndCancelsOlderRunsOfTheSameId) {
  auto first = SearchGuard::begin("one");
  auto second = SearchGuard::begin("two");
  ASSERT_TRUE(first.ok() && second.ok());
  auto third = SearchGuard::begin("three");
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error().code, NativeError::Code::Busy);
  EXPECT_EQ(third.error().operation, "Search");
  {
    // Moving the guard into this block ends the search "two" at the closing brace and frees its
    // place. Without that the next begin would meet two running searches, like the refused third
    // one.
    auto drop = std::move(*second);
  }
  auto again = SearchGuard::begin("one");
  ASSERT_TRUE(again.ok());
  // The first guard is still held: starting a newer run of the same id only sets the older run's
  // flag, and that run has to notice it by itself.
  EXPECT_TRUE(first->flag()->load());
  EXPECT_FALSE(again->flag()->load());
  EXPECT_EQ(*cancel_search("unknown"), false);
  // The id now belongs to the newer run, so its flag is the one that must change, as the last
  // check shows.
  EXPECT_EQ(*cancel_search("one"), true);
  EXPECT_TRUE(again->flag()->load());
}

// A matcher that fails on a worker thread fails the whole search as it
// would on the walking thread: an answered task failure, never a
// cancellation the page ignores.
TEST(SearchWalk, FailsTheSearchWhenAWorkerFails) {
  if (processor_count() < 2) GTEST_SKIP() << "one processor: the batch is matched on the walking thread";
  test::TempDir dir;
  test::write_file(dir / "a.md", "hit");
  test::write_file(dir / "b.md", "hit");
  const auto walker = std::this_thread::get_id();
  std::promise<void> failed;
  auto worker_failed = failed.get_future();
  std::atomic<bool> cancel{false};
  auto walk = [&] {
    return walk_markdown(roots_by_path({dir.path().string()}), cancel,
                         [&](const FoundFile&) -> FileMatch {
                           if (std::this_thread::get_id() != walker) {
                             // Signalled before the throw, because the walking thread may be
                             // waiting for this inside its own matcher call and the walk cannot
                             // finish until that call returns.
                             failed.set_value();
                             throw std::runtime_error("matcher failed");
                           }
                           // Holds the walking thread on its file until the worker took the other.
                           EXPECT_EQ(worker_failed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
                           return std::optional<Json>();
                         },
                         SearchBudgets{});
  };
  // The exception must reach the caller with its own type, although it was thrown on another
  // thread.
  EXPECT_THROW(walk(), std::runtime_error);
}

TEST(SearchGuard, CancellingARunningSearchDiscardsItsResults) {
  test::TempDir dir;
  for (int i = 0; i < 8; ++i) test::write_file(dir / ("f" + std::to_string(i) + ".md"), "hit");
  auto guard = SearchGuard::begin("running");
  ASSERT_TRUE(guard.ok());
  std::promise<void> started;
  std::atomic<bool> signalled{false};
  const auto& flag = *guard->flag();
  auto walk = std::async(std::launch::async, [&] {
    return walk_markdown(roots_by_path({dir.path().string()}), flag,
                         [&](const FoundFile&) -> FileMatch {
                           // Several threads may enter the matcher at once, and setting a promise
                           // twice throws, so the exchange lets only the first caller signal.
                           if (!signalled.exchange(true)) started.set_value();
                           while (!flag.load()) std::this_thread::yield();
                           return std::optional<Json>();
                         },
                         SearchBudgets{});
  });
  // Waits until a file is being matched, so the cancellation meets a search that is really
  // running. The matcher returns only once the flag is set, which means the test would hang if
  // cancel_search did not reach this guard.
  started.get_future().wait();
  EXPECT_EQ(*cancel_search("running"), true);
  const auto outcome = walk.get();
  ASSERT_FALSE(outcome.ok());
  // Unlike a spent budget, a cancellation gives an error and no partial results.
  EXPECT_EQ(outcome.error().code, NativeError::Code::Cancelled);
}

}  // namespace
}  // namespace velmar::search
