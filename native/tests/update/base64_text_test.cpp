#include <gtest/gtest.h>

#include "app/update/base64_text.hpp"

namespace velmar::update {
namespace {

struct Case {
  std::string text;
  const char* decoded;  // null: the message below
  const char* message;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.text); }
};

class DecodeB64Text : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeB64Text, DecodesOrNamesWhatFailed) {
  auto out = decode_b64_text(GetParam().text, "manifest signature");
  if (GetParam().decoded) {
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, GetParam().decoded);
  } else {
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeB64Text,
    ::testing::Values(Case{"aGVsbG8=", "hello", nullptr}, Case{" \n aGVsbG8=\r\n", "hello", nullptr},
                      Case{"", "", nullptr},
                      Case{"aGVsbG8", nullptr, "The manifest signature isn't base64."},        // no padding
                      Case{"aGVsbG9=", nullptr, "The manifest signature isn't base64."},       // stray bits
                      Case{"aGVs bG8=", nullptr, "The manifest signature isn't base64."},      // inner space
                      Case{"aGVsbG8-", nullptr, "The manifest signature isn't base64."},       // URL alphabet
                      Case{"/w==", nullptr, "The manifest signature isn't text."}));          // 0xff

}  // namespace
}  // namespace velmar::update
