// The changed stretch of a text, named in the page's UTF-16 offsets, put into
// the UTF-8 bytes on disk.
#include <gtest/gtest.h>

#include "fs/text_patch.hpp"

namespace velmar {
namespace {

struct PatchCase {
  const char* name;
  std::string base;
  TextPatch patch;
  const char* want;  // nullptr: refused
};

class TextPatchCases : public ::testing::TestWithParam<PatchCase> {};

TEST_P(TextPatchCases, SplicesOrRefuses) {
  const auto& c = GetParam();
  auto got = apply_text_patch(c.base, c.patch);
  if (!c.want) {
    ASSERT_FALSE(got.ok()) << *got;
    EXPECT_EQ(got.error().code, NativeError::Code::InvalidArgument);
    return;
  }
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, c.want);
}

// "é" is two bytes and one unit, "€" three bytes and one unit, "😀" four
// bytes and two units.
INSTANTIATE_TEST_SUITE_P(
    Stretches, TextPatchCases,
    ::testing::Values(
        PatchCase{"InsertInTheMiddle", "abcdef", {6, 3, 3, "X"}, "abcXdef"},
        PatchCase{"InsertAtTheStart", "abc", {3, 0, 0, ">"}, ">abc"},
        PatchCase{"InsertAtTheEnd", "abc", {3, 3, 3, "<"}, "abc<"},
        PatchCase{"DeleteAStretch", "abcdef", {6, 1, 4, ""}, "aef"},
        PatchCase{"ReplaceEverything", "abc", {3, 0, 3, "xyz"}, "xyz"},
        PatchCase{"NothingChanged", "abc", {3, 1, 1, ""}, "abc"},
        PatchCase{"EmptyText", "", {0, 0, 0, "new"}, "new"},
        PatchCase{"AfterTwoAndThreeByteCharacters", "é€ab", {4, 2, 3, "Z"}, "é€Zb"},
        PatchCase{"AfterAPair", "😀ab", {4, 2, 2, "Z"}, "😀Zab"},
        PatchCase{"ReplaceAPairWhole", "a😀b", {4, 1, 3, "€"}, "a€b"},
        PatchCase{"InsertTextWithAPair", "ab", {2, 1, 1, "😀é"}, "a😀éb"},
        PatchCase{"FromInsideAPair", "a😀b", {4, 2, 3, ""}, nullptr},
        PatchCase{"ToInsideAPair", "a😀b", {4, 0, 2, ""}, nullptr},
        PatchCase{"FromAfterTo", "abc", {3, 2, 1, ""}, nullptr},
        PatchCase{"PastTheEnd", "abc", {3, 2, 4, ""}, nullptr},
        // A text the page holds without its byte-order mark is one unit short.
        PatchCase{"TextOfAnotherLength", "\xEF\xBB\xBF" "abc", {3, 1, 1, "x"}, nullptr},
        PatchCase{"LongerThanThePageSaw", "abcd", {3, 1, 1, "x"}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar
