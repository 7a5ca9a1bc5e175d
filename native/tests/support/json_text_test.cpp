// JSON text written directly must be the very text the value writer makes,
// and a ready answer must reach the page as that text.
#include "support/json_text.hpp"

#include <gtest/gtest.h>

namespace velmar {
namespace {

std::string written(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonText, StringsAreWrittenAsTheValueWriterWritesThem) {
  std::string every_ascii;
  for (int c = 1; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  const std::string cases[] = {"",
                               "plain",
                               std::string("nul\0inside", 10),
                               every_ascii,
                               "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
                               "cut \xC3",
                               "bad \xFF\xFE bytes",
                               "surrogate \xED\xA0\x80",
                               // Long plain texts and one mark past each eight-byte step.
                               "/home/someone/Notes/folder-123/note-45.md",
                               "a plain text that is longer than one step\"",
                               "0123456789abcdef\\0123",
                               "0123456789abcde\x1f",
                               "0123456789abcdefg\x7f\xC3\xA9",
                               "01234567\xE2\x82\xAC" "89abcdef"};
  for (const auto& text : cases) {
    SCOPED_TRACE(Json(text).dump(-1, ' ', true, Json::error_handler_t::replace));
    EXPECT_EQ(written(text), Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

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
