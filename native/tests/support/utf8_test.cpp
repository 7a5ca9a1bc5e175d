// Decoding bytes as UTF-8 for display: valid text comes back as it is, and
// each maximal invalid subpart becomes one replacement character.
#include <gtest/gtest.h>

#include <string>

#include "support/utf8.hpp"

namespace velmar {
namespace {

TEST(LossyUtf8, KeepsValidTextAndReplacesEachInvalidSubpart) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"plain ASCII notes, long enough to pass the eight-byte skip", "plain ASCII notes, long enough to pass the eight-byte skip"},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x8C\xB1", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x8C\xB1"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"cut \xE2\x9C", "cut \xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is three invalid bytes
      {"\xC0\xAF ok", "\xEF\xBF\xBD\xEF\xBF\xBD ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.shown) << c.bytes;
  }
}

}  // namespace
}  // namespace velmar
