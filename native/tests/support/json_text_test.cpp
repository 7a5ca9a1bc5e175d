// A ready answer must reach the page as its text, and nothing else may look like one.
#include "support/json_text.hpp"

#include <gtest/gtest.h>

namespace velmar {
namespace {

TEST(JsonText, OnlyPackedListingsCarryText) {
  Json packed = packed_listing("[\"/a/\",[\"b\",\"\"]]");
  ASSERT_NE(packed_listing_of(packed), nullptr);
  EXPECT_EQ(*packed_listing_of(packed), "[\"/a/\",[\"b\",\"\"]]");
  // Values of the same shape read from JSON text, or with another binary
  // value, are not packed listings.
  for (Json other : {Json::binary({1, 2, 3}), Json("[]"), Json::array({Json::binary({}, 7), "[]"}),
                     Json::parse(R"([{"bytes":[],"subtype":20556},"[]"])"), Json::array({Json::binary({}), "[]"})})
    EXPECT_EQ(packed_listing_of(other), nullptr) << other.dump();
}

}  // namespace
}  // namespace velmar
