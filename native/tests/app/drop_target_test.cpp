/*
 * Feeds URI lists, as a drag and drop delivers them, to dropped_paths and compares the local paths
 * that come back, in order. Each row of the table runs as its own test, and entries that don't
 * qualify are left out of the result.
 */
#include "app/shell/drop_target.hpp"

#include <gtest/gtest.h>

namespace velmar::app {
namespace {

struct UriListCase {
  const char* name;
  std::string uri_list;
  std::vector<std::string> paths;
};

class DroppedPathsTest : public ::testing::TestWithParam<UriListCase> {};

TEST_P(DroppedPathsTest, KeepsExactLocalPaths) { EXPECT_EQ(dropped_paths(GetParam().uri_list), GetParam().paths); }

// Entries are judged one by one: %FF decodes to a byte that isn't UTF-8 and drops out, while
// ok.txt on the next line stays. The lambda turns each row's name into the test's suffix, so names
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    UriLists, DroppedPathsTest,
    ::testing::Values(
        UriListCase{"crlf_lines", "file:///home/u/a.png\r\nfile:///home/u/My%20Notes.md\r\n",
                    {"/home/u/a.png", "/home/u/My Notes.md"}},
        UriListCase{"localhost_and_comment", "# from a file manager\nfile://localhost/tmp/x\n", {"/tmp/x"}},
        UriListCase{"remote_and_web", "file://server/share/a\nhttps://example.com/a.png\nsftp://h/a\n", {}},
        UriListCase{"unicode", "file:///tmp/%C3%A9t%C3%A9.txt", {"/tmp/\u00e9t\u00e9.txt"}},
        UriListCase{"not_utf8", "file:///tmp/%FF.txt\nfile:///tmp/ok.txt", {"/tmp/ok.txt"}},
        UriListCase{"backslash", "file:///tmp/a%5Cb.txt", {}},
        UriListCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::app
