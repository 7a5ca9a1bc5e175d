/*
 * Tests the steps that turn a file into searchable text, from the smallest up. A file is read
 * relative to its open folder, split into front matter and body, and its front matter is cut into
 * sections whose deleted list items are dropped. SearchDocument::prepare combines the splitting,
 * the list handling and the lower-casing, and SearchCache keeps prepared documents by their text.
 * The prefilter is tested against the prepared body, since it may let through a text that does not
 * match but must not turn away one that does.
 */
#include "search/search_text.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "search/search_cache.hpp"
#include "support/unique_fd.hpp"
#include "search_fixture.hpp"

namespace velmar::search {
namespace {

struct FrontMatterCase {
  const char* name;
  std::string text;
  std::string front_matter;
  std::string body;
};

class SplitFrontMatter : public ::testing::TestWithParam<FrontMatterCase> {};

// Where no block is found, the front matter is empty and the body is the whole text, unchanged.
TEST_P(SplitFrontMatter, FindsTheBlock) {
  const auto [fm, body] = split_front_matter(GetParam().text);
  EXPECT_EQ(fm, GetParam().front_matter);
  EXPECT_EQ(body, GetParam().body);
}

// The closing line may end the file without a line break, but an opening line with a trailing
// space or a fourth dash opens nothing. A byte order mark is dropped together with a block that
// was found, yet stays in the body when the block is never closed. Line ends inside the block are
// kept as written, CRLF included.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFrontMatter,
    ::testing::Values(FrontMatterCase{"Lf", "---\ntitle: x\n---\nBody", "title: x\n", "Body"},
                      FrontMatterCase{"CrLf", "---\r\ntitle: x\r\n---\r\nBody", "title: x\r\n", "Body"},
                      FrontMatterCase{"AfterByteOrderMark", "\xEF\xBB\xBF---\ntitle: x\n---\nBody", "title: x\n", "Body"},
                      FrontMatterCase{"ClosingLineWithoutEnd", "---\ntitle: x\n---", "title: x\n", ""},
                      FrontMatterCase{"OpeningWithSpace", "--- \ntitle: x\n---\nBody", "", "--- \ntitle: x\n---\nBody"},
                      FrontMatterCase{"FourDashes", "----\ntitle: x\n---\nBody", "", "----\ntitle: x\n---\nBody"},
                      FrontMatterCase{"NeverClosed", "\xEF\xBB\xBF---\ntitle: x\nBody", "", "\xEF\xBB\xBF---\ntitle: x\nBody"},
                      FrontMatterCase{"TooShort", "--", "", "--"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractFmSections, CollectsContinuationLinesUnderTheCurrentKey) {
  const auto sections = extract_fm_sections(
      "ignored line\nnotes: first\n  - a\n  - b\ntitle: T\n  sub: value\nnotes: second\r\ntasks:\n");
  // A repeated key replaces the earlier value with all its continuation lines, and the carriage
  // return at the line's end is not part of the value.
  EXPECT_EQ(sections.at("notes"), "second");
  // An indented "sub: value" continues title and does not start a key of its own.
  EXPECT_EQ(sections.at("title"), "T\n  sub: value");
  EXPECT_EQ(sections.at("tasks"), "\n");
  EXPECT_EQ(sections.count("ignored line"), 0u);

  const auto first = extract_fm_sections("notes: first\n  - a\n  - b");
  EXPECT_EQ(first.at("notes"), "first\n  - a\n  - b");
}

// The value has the form of an extracted section: a list that starts below its key begins with a
// line break.
struct DeletedCase {
  const char* name;
  std::string value;
  std::string kept;
};

class WithoutDeletedItems : public ::testing::TestWithParam<DeletedCase> {};

TEST_P(WithoutDeletedItems, DropsFlaggedItems) { EXPECT_EQ(without_deleted_items(GetParam().value), GetParam().kept); }

// A flagged item goes with all its lines up to the next item, so "more: x" after the flag
// disappears too. The flag must be the lower-case key at the item's own level with a bare true in
// any case, and a comment may follow it. In DeeperFlagIgnored the item's text starts at column 4
// but the flag at column 6, so it belongs to something nested and the item stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutDeletedItems,
    ::testing::Values(
        DeletedCase{"NoItems", "plain text\nmore", "plain text\nmore"},
        DeletedCase{"FlagOnFollowingLine", "\n  - a\n  - b\n    deleted: true\n    more: x\n  - c",
                    "\n  - a\n  - c"},
        DeletedCase{"FlagWithCommentAndCase", "\n  - a\n    deleted: TRUE # gone\n  - c", "\n  - c"},
        DeletedCase{"FlagOnItemLine", "\n- deleted: true\n- kept", "\n- kept"},
        DeletedCase{"YesIsNotTrue", "\n  - a\n    deleted: yes", "\n  - a\n    deleted: yes"},
        DeletedCase{"QuotedIsNotTrue", "\n  - a\n    deleted: \"true\"", "\n  - a\n    deleted: \"true\""},
        DeletedCase{"CapitalKeyIsNotAFlag", "\n  - a\n    Deleted: true", "\n  - a\n    Deleted: true"},
        DeletedCase{"DeeperFlagIgnored", "\n  - a\n      deleted: true", "\n  - a\n      deleted: true"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchDocument, PreparesLoweredBodyAndLists) {
  const auto doc = SearchDocument::prepare(
      "---\nnotes:\n  - Alpha\n  - Beta\n    deleted: true\ntasks: Call BOB\nresources: R\nother: X\n---\nThe BODY");
  EXPECT_EQ(doc.content, "the body");
  // An emitted item keeps its line end even when the deleted one after it goes.
  EXPECT_EQ(doc.notes, "\n  - alpha\n");
  EXPECT_EQ(doc.tasks, "call bob");
  EXPECT_EQ(doc.resources, "r");
}

TEST(ContentPrefilter, FoldsFinalSigmaAndPassesLineBreaks) {
  // The body lower-cases with a final sigma; a query with the ordinary
  // sigma passes the prefilter but does not match the body.
  const std::string text = "ΟΔΟΣ";
  // Made from the original text, not from the prepared one, so a file can be ruled out before the
  // work of preparing it.
  const ContentPrefilter prefilter(text);
  EXPECT_TRUE(prefilter.may_contain("οδοσ"));
  EXPECT_TRUE(prefilter.may_contain("οδος"));
  EXPECT_EQ(SearchDocument::prepare(text).content.find("οδοσ"), std::string::npos);
  EXPECT_FALSE(prefilter.may_contain("absent"));
  // A query with a line break passes although the text lacks it, which leaves the decision to the
  // full match.
  EXPECT_TRUE(prefilter.may_contain("absent\nword"));
}

// Read relative to its folder, as the walk reads it.
Result<std::optional<std::string>, NativeError> read_in_folder(const std::filesystem::path& path) {
  // The descriptor must outlive the read below, which looks up the bare file name in this folder.
  UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return read_search_text(folder.get(), path.filename().native(), path.string());
}

TEST(ReadSearchText, ReadsUpToTheLimitAndRefusesBadFiles) {
  test::TempDir dir;
  test::write_file(dir / "exact.md", std::string(kSearchTextLimit, 'a'));
  test::write_file(dir / "over.md", std::string(kSearchTextLimit + 1, 'a'));
  test::write_file(dir / "latin1.md", "caf\xE9");
  std::filesystem::create_symlink(dir / "exact.md", dir / "link.md");

  auto exact = read_in_folder(dir / "exact.md");
  ASSERT_TRUE(exact.ok());
  ASSERT_TRUE(exact->has_value());
  EXPECT_EQ((*exact)->size(), kSearchTextLimit);

  auto over = read_in_folder(dir / "over.md");
  ASSERT_TRUE(over.ok());
  // Too large is a success without text, not an error, which is how the search can still match
  // such a file by name without a warning.
  EXPECT_FALSE(over->has_value());

  auto latin1 = read_in_folder(dir / "latin1.md");
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().message, "Search file is not valid UTF-8");

  auto link = read_in_folder(dir / "link.md");
  // The link is refused although its target, exact.md, is readable: the open itself fails for a
  // symbolic link.
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.error().operation, "Open file");

  auto missing = read_in_folder(dir / "missing.md");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, NativeError::Code::NotFound);

  // Opens the parent and asks for the directory by name, so the name exists and only its kind is
  // wrong.
  auto folder = read_in_folder(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message, "Path is not a regular file");
}

TEST(SearchCache, EvictsTheLeastRecentlyUsedDocument) {
  SearchCache cache;
  auto text = [](int i) { return "---\nnotes: " + std::to_string(i) + "\n---\nbody"; };
  // Fills the cache with documents 0 to 511, the 512 it can hold, without evicting one.
  for (int i = 0; i < 512; ++i) cache.prepared_document(text(i));
  // A lookup refreshes document 0, so the 513th evicts document 1.
  const auto first = cache.prepared_document(text(0));
  cache.prepared_document(text(512));
  EXPECT_TRUE(cache.contains(text(0)));
  EXPECT_FALSE(cache.contains(text(1)));
  EXPECT_TRUE(cache.contains(text(2)));
  // Being equal to the earlier result shows that document 0 was kept the whole time and not
  // prepared again.
  EXPECT_EQ(cache.prepared_document(text(0)), first);
}

TEST(SearchCache, NeverKeepsHeavyDocuments) {
  SearchCache cache;
  const std::string heavy(SearchCache::kMaxDocumentWeight + 1, 'x');
  // The document is still prepared and returned in full. It is only not stored, so a second
  // request would prepare it anew.
  EXPECT_EQ(cache.prepared_document(heavy)->content.size(), heavy.size());
  EXPECT_FALSE(cache.contains(heavy));
}

}  // namespace
}  // namespace velmar::search
