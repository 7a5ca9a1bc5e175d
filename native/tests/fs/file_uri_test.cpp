/*
 * Runs each shared URI row through local_path_of_file_uri as a test of its own and compares the
 * answer with the row's path.
 */
#include "fs/file_uri.hpp"

#include <gtest/gtest.h>

#include "fs/file_uri_cases.hpp"

namespace velmar {
namespace {

class FileUriTest : public ::testing::TestWithParam<test::FileUriCase> {};

TEST_P(FileUriTest, NamesItsLocalPath) {
  const auto& c = GetParam();
  auto path = local_path_of_file_uri(c.uri);
  if (!c.path) {
    EXPECT_FALSE(path) << path->string();
  } else {
    // Stops on a refusal, since the next line dereferences the path.
    ASSERT_TRUE(path);
    EXPECT_EQ(path->string(), *c.path);
  }
}

INSTANTIATE_TEST_SUITE_P(Uris, FileUriTest, ::testing::ValuesIn(test::kFileUriCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar
