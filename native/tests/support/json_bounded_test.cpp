// Outside JSON nested too deeply is refused before it is parsed, without
// recursion, whatever brackets its strings hold.
#include "support/json_bounded.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmar {
namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonBounded, CountsOnlyTheNestingOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t max;
    std::size_t exceeded_at;
  };
  const Case cases[] = {
      {nested(128), 128, kJsonDepthWithin},
      {nested(129), 128, 128},
      {R"({"a":{"b":[1,{"c":2}]}})", 4, kJsonDepthWithin},
      {R"({"a":{"b":[1,{"c":2}]}})", 3, 13},
      // Brackets in strings, escaped quotes and backslashes are text.
      {R"(["[[[[", "\"[[[[", "\\", [1]])", 2, kJsonDepthWithin},
      {R"(["\\", [[1]]])", 2, 8},
      // Closing more than was opened never goes below zero.
      {"]]]][[", 1, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(json_depth_exceeded_at(c.text, c.max), c.exceeded_at) << c.text;
}

TEST(JsonBounded, RefusesADeepRequestAndParsesTheRest) {
  const std::string deep = R"({"arguments":)" + nested(50000) + "}";
  EXPECT_TRUE(parse_bounded(deep).is_discarded());
  EXPECT_THROW(parse_bounded(deep, nullptr, true), nlohmann::json::parse_error);
  EXPECT_TRUE(parse_bounded<nlohmann::ordered_json>(nested(50000, '{', '}')).is_discarded());

  const auto fine = parse_bounded(R"({"arguments":[[1],[2]]})");
  ASSERT_FALSE(fine.is_discarded());
  EXPECT_EQ(fine["arguments"][1][0], 2);
  EXPECT_TRUE(parse_bounded("{not json").is_discarded());
}

}  // namespace
}  // namespace velmar
