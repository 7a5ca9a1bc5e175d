// Base64 against the standard's own vectors, and the spellings that decode
// to the same bytes as a canonical text but must be refused.
#include <gtest/gtest.h>

#include "support/base64.hpp"

namespace velmar {
namespace {

TEST(Base64, StandardVectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (auto [bytes, text] : vectors) {
    EXPECT_EQ(encode_base64(bytes), text);
    EXPECT_EQ(decode_base64_canonical(text), std::optional<std::string>(bytes)) << text;
  }
  const std::string binary("\x00\xff\xfe\x80", 4);
  EXPECT_EQ(decode_base64_canonical(encode_base64(binary)), binary);
}

TEST(Base64, OnlyTheCanonicalSpellingDecodes) {
  for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v", "Zg=a"})
    EXPECT_FALSE(decode_base64_canonical(bad).has_value()) << bad;
}

}  // namespace
}  // namespace velmar
