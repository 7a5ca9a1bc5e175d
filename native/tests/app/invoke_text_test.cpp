#include "app/shell/invoke_text.hpp"

#include <gtest/gtest.h>

namespace velmar::app {
namespace {

TEST(InvokeText, SplitsKeyNameAndBodyAndRefusesWhatAFetchWouldRefuse) {
  struct Case {
    std::string text;
    std::size_t max_body;
    bool parsed;
    InvokeMessage message;
  };
  const Case cases[] = {
      {"k\nlist_directory\n{\"path\":\"/a\"}", 64, true, {"k", "list_directory", "{\"path\":\"/a\"}"}},
      // The body may hold line breaks of its own.
      {"k\nwrite\na\nb", 64, true, {"k", "write", "a\nb"}},
      {"k\nping\n", 0, true, {"k", "ping", ""}},
      {"k\nping\n1234", 4, true, {"k", "ping", "1234"}},
      // One byte past the bound is refused before anything is copied.
      {"k\nping\n12345", 4, false, {}},
      {"k\nping", 64, false, {}},
      {"no breaks", 64, false, {}},
  };
  for (const auto& c : cases) {
    const auto got = parse_invoke_text(c.text, c.max_body);
    ASSERT_EQ(got.has_value(), c.parsed) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->key, c.message.key);
    EXPECT_EQ(got->name, c.message.name);
    EXPECT_EQ(got->body, c.message.body);
  }
}

}  // namespace
}  // namespace velmar::app
