/*
 * Checks that colour_from_hex turns a JSON value into an opaque Colour or into nothing, with one
 * table row per input.
 */
#include <gtest/gtest.h>

#include "panels/colour.hpp"

namespace velmar::panels {
namespace {

struct ColourCase {
  const char* name;
  Json value;
  std::optional<Colour> expected;
};

// One leading # is dropped and exactly six characters must remain, with spaces counted. The scan
// then skips white space and an 0x, and stops at the first non-digit. What it read is one number
// whose low byte is blue, so 12g456 gives 0x000012 and sets only blue, while 0x1234 gives green
// 0x12 and blue 0x34.
TEST(ColourFromHex, ReadsSixDigitsTheWayTheLenientScannerDoes) {
  const ColourCase cases[] = {
      {"black with hash", "#000000", Colour{0, 0, 0, 1}},
      {"lower case", "ff8000", Colour{1, 128 / 255.0, 0, 1}},
      {"upper case with hash", "#FF8000", Colour{1, 128 / 255.0, 0, 1}},
      {"two hashes leave seven characters", "##000000", std::nullopt},
      {"three digits", "#fff", std::nullopt},
      {"eight digits with alpha", "#ff8000ff", std::nullopt},
      {"a colour name", "orange", std::nullopt},
      {"a number", 0xff8000, std::nullopt},
      {"null", nullptr, std::nullopt},
      {"empty", "", std::nullopt},
      // Six characters with a non-digit inside give the digits before it.
      {"stops at a non-digit", "12g456", Colour{0, 0, 0x12 / 255.0, 1}},
      {"an 0x prefix", "0x1234", Colour{0, 0x12 / 255.0, 0x34 / 255.0, 1}},
      {"leading space skipped", "  abcd", Colour{0, 0xab / 255.0, 0xcd / 255.0, 1}},
      {"no digit at all", "zzzzzz", std::nullopt},
      {"only space", "      ", std::nullopt},
      // Characters are counted, not bytes.
      {"six characters, seven bytes", "12345\u00e9", Colour{0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0, 1}},
      {"six bytes, three characters", "\u00e9\u00e9\u00e9", std::nullopt},
      {"a no-break space is white space", "\u00a0abcde", Colour{0x0a / 255.0, 0xbc / 255.0, 0xde / 255.0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(colour_from_hex(c.value), c.expected) << c.name;
}

}  // namespace
}  // namespace velmar::panels
