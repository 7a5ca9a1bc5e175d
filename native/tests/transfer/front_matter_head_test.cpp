// The front-matter block cut from the top of a note: what the page's split
// takes as its block, and nothing of the body after it.
#include "transfer/front_matter_head.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmar::transfer {
namespace {

TEST(FrontMatterHead, IsTheBlockThePageSplitsOff) {
  struct Case {
    const char* name;
    std::string text;
    // No value means the note has no block, which differs from a block with nothing between its
    // fences.
    std::optional<std::string> head;
  };
  // The expected head keeps the byte-order mark, both fences and the original line ends. Only a
  // line that is exactly "---" closes the block, so "  ----" and "---x" stay inside it. Without a
  // closing fence the whole text is the head.
  const Case cases[] = {
      {"no block", "# Title\n\n---\nnot: metadata\n---\n", std::nullopt},
      {"a block that opens after the first line", "\n---\na: 1\n---\n", std::nullopt},
      {"an opening fence with more on its line", "--- a\nb: 1\n---\n", std::nullopt},
      {"an empty text", "", std::nullopt},
      {"a block", "---\na: 1\n---\nbody\n---\nmore\n", "---\na: 1\n---\n"},
      {"an empty block", "---\n---\nbody\n", "---\n---\n"},
      {"an empty block ending the file", "---\n---", "---\n---"},
      {"CRLF line ends after a byte-order mark", "\xEF\xBB\xBF---\r\na: 1\r\n---\r\nbody\r\n",
       "\xEF\xBB\xBF---\r\na: 1\r\n---\r\n"},
      {"a closing fence that ends the file", "---\na: 1\n---", "---\na: 1\n---"},
      {"a longer fence inside the block", "---\na: |\n  ----\n---x\n---\nbody", "---\na: |\n  ----\n---x\n---\n"},
      {"an unclosed block", "---\na: 1\nbody\n", "---\na: 1\nbody\n"},
      {"an opening fence alone", "---\n", "---\n"},
  };
  for (const Case& c : cases) {
    // The result is copied into an optional string so that a missing head and a present one
    // compare directly with the expected value, without being dereferenced when empty.
    const auto head = front_matter_head(c.text);
    EXPECT_EQ(head ? std::optional<std::string>(std::string(*head)) : std::nullopt, c.head) << c.name;
  }
}

}  // namespace
}  // namespace velmar::transfer
