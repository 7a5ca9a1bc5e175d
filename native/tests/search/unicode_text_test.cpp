#include "search/unicode_text.hpp"

#include <gtest/gtest.h>

namespace velmar::search {
namespace {

struct LowerCase {
  const char* input;
  const char* lowered;
};

class LowerUnicode : public ::testing::TestWithParam<LowerCase> {};

TEST_P(LowerUnicode, UsesTheFullRootLocaleMapping) { EXPECT_EQ(lower_unicode(GetParam().input), GetParam().lowered); }

INSTANTIATE_TEST_SUITE_P(Cases, LowerUnicode,
                         ::testing::Values(LowerCase{"ABC def", "abc def"},
                                           // Final sigma at the end of a word, ordinary sigma inside.
                                           LowerCase{"ΟΔΟΣ ΣΟΣ", "οδος σος"},
                                           // Capital I with dot above grows to two characters.
                                           LowerCase{"\xC4\xB0stanbul", "i\xCC\x87stanbul"},
                                           // No Turkish tailoring of a plain capital I.
                                           LowerCase{"I", "i"}, LowerCase{"ÉCOLE", "école"}));

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 \t query\xC2\xA0\n"), "query");
  EXPECT_EQ(trim_white_space("   "), "");
  // U+200B is not White_Space.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
  EXPECT_EQ(trim_white_space_start("  a b  "), "a b  ");
}

TEST(CharCount, CountsScalarValues) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("aé€😀"), 4u);
}

}  // namespace
}  // namespace velmar::search
