#include "search/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/utf8.hpp"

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

std::string fold_sigma(std::string s) {
  for (auto at = s.find("\xCF\x82"); at != std::string::npos; at = s.find("\xCF\x82", at)) s[at + 1] = '\x83';
  return s;
}

std::string utf8_of(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// The quick mapping must be the full one with sigmas folded, for every
// character alone, between cased letters (where capital sigma changes
// form) and after a capital I with dot above.
TEST(LowerUnicodeFoldingSigma, IsTheFullMappingWithSigmasFoldedForEveryCharacter) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto ch = utf8_of(c);
    for (const auto& text : {ch, "A" + ch + "b", "\xCE\x91\xCE\xA3" + ch, ch + "\xCE\xA3 x", "\xC4\xB0" + ch}) {
      ASSERT_EQ(lower_unicode_folding_sigma(text), fold_sigma(lower_unicode(text))) << "U+" << std::hex << unsigned(c);
    }
  }
}

TEST(LowerUnicodeFoldingSigma, FoldsBothSigmasAndKeepsAsciiRuns) {
  EXPECT_EQ(lower_unicode_folding_sigma("ΟΔΟΣ ΣΟΣ ς"), "οδοσ σοσ σ");
  EXPECT_EQ(lower_unicode_folding_sigma("Caf\xC3\x89 AND \xC4\xB0"), "caf\xC3\xA9 and i\xCC\x87");
  EXPECT_EQ(lower_unicode_folding_sigma("PLAIN Text"), "plain text");
  EXPECT_EQ(lower_unicode_folding_sigma(""), "");
  for (const std::string bad : {"A\xFF" "B\xC3\x89", "\xC3\x89\xC3", "\xE2\x82\xCE\xA3"})
    EXPECT_EQ(lower_unicode_folding_sigma(bad), fold_sigma(lower_unicode(bad)));
}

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
