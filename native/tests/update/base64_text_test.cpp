/*
 * Runs decode_b64_text over a table of texts and checks either the decoded text or the exact error
 * message.
 */
#include <gtest/gtest.h>

#include "app/update/base64_text.hpp"

namespace velmar::update {
namespace {

struct TextCase {
  std::string text;
  // The pointer picks the branch: an empty string is a real result, so empty input counts as
  // success.
  const char* decoded;  // null: the message below
  const char* message;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }
};

class DecodeB64Text : public ::testing::TestWithParam<TextCase> {};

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

// White space is dropped at the ends but not inside. "aGVsbG9=" differs from the good text in one
// unused bit: "8" is 60, "9" is 61. "/w==" is valid base64, but its byte isn't UTF-8, hence the
// other message.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeB64Text,
    ::testing::Values(TextCase{"aGVsbG8=", "hello", nullptr}, TextCase{" \n aGVsbG8=\r\n", "hello", nullptr},
                      TextCase{"", "", nullptr},
                      TextCase{"aGVsbG8", nullptr, "The manifest signature isn't base64."},        // no padding
                      TextCase{"aGVsbG9=", nullptr, "The manifest signature isn't base64."},       // stray bits
                      TextCase{"aGVs bG8=", nullptr, "The manifest signature isn't base64."},      // inner space
                      TextCase{"aGVsbG8-", nullptr, "The manifest signature isn't base64."},       // URL alphabet
                      TextCase{"/w==", nullptr, "The manifest signature isn't text."}));          // 0xff

}  // namespace
}  // namespace velmar::update
