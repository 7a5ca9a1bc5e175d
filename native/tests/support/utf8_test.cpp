// Decoding bytes as UTF-8 for display: valid text comes back as it is, and
// each maximal invalid subpart becomes one replacement character.
#include <gtest/gtest.h>

#include <string>
#include <utility>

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

TEST(AppendUtf8, WritesEachLengthUpToItsLastValue) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'\0', std::string(1, '\0')}, {0x7F, "\x7F"},        {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},           {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},  {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [c, bytes] : cases) {
    std::string out = "x";
    append_utf8(out, c);
    EXPECT_EQ(out, "x" + bytes) << std::hex << unsigned(c);
  }
}

}  // namespace
}  // namespace velmar
