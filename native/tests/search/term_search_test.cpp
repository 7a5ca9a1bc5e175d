/*
 * Checks the term search on small temporary trees and its excerpt cutter on fixed strings.
 * Argument limits and excerpts are tables of cases, each run by one parameterised test. The
 * remaining tests write files, search them through a helper that insists on a single result, and
 * compare the JSON that comes back. Each test builds its own folder, so none depends on another.
 */
#include "search/term_search.hpp"

#include <gtest/gtest.h>

#include "search_fixture.hpp"

namespace velmar::search {
namespace {

// A null message means the arguments must be accepted; otherwise the error text must match
// exactly.
struct TermArgumentCase {
  const char* name;
  // How often the same temporary folder is repeated in the root list, so 0 gives an empty list.
  std::size_t roots;
  std::vector<std::string> terms;
  const char* message;
};

class TermArguments : public ::testing::TestWithParam<TermArgumentCase> {};

TEST_P(TermArguments, AreCheckedInOrder) {
  test::TempDir dir;
  std::vector<std::string> roots(GetParam().roots, dir.path().string());
  auto reply = search_terms("terms", roots, GetParam().terms);
  if (!GetParam().message) {
    EXPECT_TRUE(reply.ok()) << reply.error().text();
    return;
  }
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, GetParam().message);
}

// The first case breaks two rules at once, no roots and a blank term, and expects the roots
// message, which fixes the order of the checks. The padded term is 131 characters long but is
// accepted, because its length is counted after trimming: 2 + 128 + 1 shrinks to 128.
INSTANTIATE_TEST_SUITE_P(
    Cases, TermArguments,
    ::testing::Values(
        TermArgumentCase{"NoRootsBeforeBadTerms", 0, {" "}, "Search requires between 1 and 32 roots"},
        TermArgumentCase{"SpacesOnly", 1, {"ok", "  "}, "Search terms must contain between 1 and 128 characters"},
        TermArgumentCase{"TooLong", 1, {std::string(129, 't')}, "Search terms must contain between 1 and 128 characters"},
        TermArgumentCase{"PaddedLongest", 1, {"  " + std::string(128, 't') + " "}, nullptr},
        TermArgumentCase{"NoTerms", 1, {}, "Search requires between 1 and 8 terms"},
        TermArgumentCase{"NineTerms", 1, std::vector<std::string>(9, "t"), "Search requires between 1 and 8 terms"}),
    [](const auto& info) { return std::string(info.param.name); });

// The term is given in lower case while the source holds it in capitals, so every case also covers
// matching without regard to case.
struct WindowCase {
  const char* name;
  std::string source;
  std::string term;
  std::string excerpt;
};

class SnippetWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SnippetWindow, CutsAroundTheOccurrence) {
  EXPECT_EQ(snippet_window(GetParam().source, GetParam().term), GetParam().excerpt);
}

// The filler runs only from 'a' to 'w' (23 letters), so "xyz" can occur nowhere except at the
// position asked for.
std::string line_with(std::size_t length, std::size_t at) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += static_cast<char>('a' + i % 23);
  s.replace(at, 3, "XYZ");
  return s;
}

// An excerpt holds at most 96 characters and starts 28 before the occurrence: a match at 40 gives
// a start of 12. In the last case the match is at character 51, so the cut is at 23 and 40 - 23 =
// 17 letters 'a' remain; counting bytes would leave 16. An ellipsis stands only on a side where
// text was cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnippetWindow,
    ::testing::Values(WindowCase{"ShortLineWhole", line_with(50, 10), "xyz", line_with(50, 10)},
                      WindowCase{"LongLineBothEllipses", line_with(200, 40), "xyz",
                                 "…" + line_with(200, 40).substr(12, 96) + "…"},
                      WindowCase{"AtTheStart", line_with(200, 0), "xyz", line_with(200, 0).substr(0, 96) + "…"},
                      // Lower-casing changes the length, so the excerpt starts at the line's start.
                      WindowCase{"LengthChangingCase", "\xC4\xB0" + std::string(60, 'a') + "XYZ" + std::string(60, 'b'),
                                 "xyz", "\xC4\xB0" + std::string(60, 'a') + "XYZ" + std::string(32, 'b') + "…"},
                      WindowCase{"CountsCharacters", std::string(40, 'a') + "é" + std::string(10, 'b') + "XYZ", "xyz",
                                 "…" + std::string(17, 'a') + "é" + std::string(10, 'b') + "XYZ"}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives a null value unless exactly one file matched, so callers must pick terms that hit a single
// file in their tree.
Json only_result(const std::filesystem::path& root, const std::vector<std::string>& terms) {
  auto reply = search_terms("terms", {root.string()}, terms);
  EXPECT_TRUE(reply.ok()) << (reply.ok() ? "" : reply.error().text());
  if (!reply.ok() || (*reply)["results"].size() != 1) return Json();
  return (*reply)["results"][0];
}

// Hits come back as one list per term in the order given, and "BETA" and "beta" each keep their
// own entry. A term without a match keeps an empty list, so positions still line up with the
// terms.
TEST(SearchTerms, ReportsHitsPerTermWithOneSnippet) {
  test::TempDir dir;
  test::write_file(dir / "alpha.md", "first line\n  the Beta line  \nbeta again");
  const auto r = only_result(dir.path(), {"alpha", "BETA", "beta", "gamma"});
  EXPECT_EQ(r["hits"], Json::parse(R"([["name"],["content"],["content"],[]])"));
  EXPECT_EQ(r["snippet"], Json::parse(R"({"kind":"content","text":"the Beta line"})"));
  // Position 1 is just after the opening brace, so this pins "path" as the first key.
  EXPECT_EQ(r.dump().find("\"path\""), 1u);
}

// A plain key such as title is cut from the snippet together with the quotes, but a key containing
// a dash stays part of the text.
TEST(SearchTerms, TakesListSnippetsWithoutKeysOrQuotes) {
  test::TempDir dir;
  test::write_file(dir / "n.md",
                   "---\nnotes:\n  - title: \"A Quoted Phrase\"\n  - dashed-key: phrase two\n---\nbody");
  auto r = only_result(dir.path(), {"quoted"});
  EXPECT_EQ(r["hits"], Json::parse(R"([["notes"]])"));
  EXPECT_EQ(r["snippet"], Json::parse(R"({"kind":"notes","text":"A Quoted Phrase"})"));
  r = only_result(dir.path(), {"two"});
  EXPECT_EQ(r["snippet"]["text"], "dashed-key: phrase two");
}

TEST(SearchTerms, ListsNameOnlyFilesWithoutSnippet) {
  test::TempDir dir;
  test::write_file(dir / "Report.md", "nothing");
  test::write_file(dir / "other.md", "line one\nline two");
  auto r = only_result(dir.path(), {"report"});
  EXPECT_EQ(r["hits"], Json::parse(R"([["name"]])"));
  EXPECT_FALSE(r.contains("snippet"));
  // A term spanning two lines matches the body but yields no snippet line.
  r = only_result(dir.path(), {"one\nline"});
  EXPECT_EQ(r["hits"], Json::parse(R"([["content"]])"));
  EXPECT_FALSE(r.contains("snippet"));
}

}  // namespace
}  // namespace velmar::search
