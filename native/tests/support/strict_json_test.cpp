// The strict reader takes values nested as deep as any outside JSON may be
// and refuses one level more before building it.
#include "support/strict_json.hpp"

#include <gtest/gtest.h>

#include "support/json_bounded.hpp"

namespace velmar::strict_json_tests {
namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(StrictJson, RefusesNestingPastTheOutsideLimit) {
  const std::string refusal = "JSON nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
  struct Case {
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {R"({"a":)" + nested(kMaxJsonDepth - 1) + "}", true},
      {R"({"a":)" + nested(kMaxJsonDepth) + "}", false},
      // Brackets inside a string are text, at any depth.
      {"[\"" + nested(1000) + "\"]", true},
  };
  for (const Case& c : cases) {
    auto parsed = parse_strict_json(c.text);
    EXPECT_EQ(parsed.ok(), c.read) << c.text.substr(0, 40);
    if (!parsed.ok()) {
      EXPECT_EQ(parsed.error(), refusal);
    }
  }
}

}  // namespace
}  // namespace velmar::strict_json_tests
