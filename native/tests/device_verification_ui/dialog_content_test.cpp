// What a sheet may show: text limits, the controls refused in it, the kinds
// and which of them carry document content or a second code.
#include <gtest/gtest.h>

#include "device_verification_ui/comparison_code.hpp"
#include "device_verification_ui/dialog_content.hpp"

namespace velmar::device_verification_ui {
namespace {

// Byte 6 (0x4d) has 4 in its high half, the version, and byte 8 (0x8a) starts with the bits 10,
// the standard variant. The other cases rely on this id being accepted, so a refusal there comes
// from the value under test.
constexpr ItemId kItem{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef, 0x8a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78};
constexpr CodeBytes kAnyCode{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// Used for both sorts of content: whichever rule was broken, the caller gets the same code,
// operation and message, so these three fields do not tell the reason.
void expect_unavailable(const NativeError& e) {
  EXPECT_EQ(e.to_json()["code"], "io_error");
  EXPECT_EQ(e.operation, "Show device verification");
  EXPECT_EQ(e.message, "The native verification dialog is unavailable. Try again.");
}

TEST(VerificationContent, TextLimitsAndRefusedCharacters) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  std::string two_byte;
  // The letter takes two bytes, so 1024 of them fill the limit of 2048 exactly. One more makes
  // 2050 bytes but only 1025 letters, which shows that the limit counts bytes, not characters.
  for (int i = 0; i < 1024; ++i) two_byte += "\xC3\xA9";
  // Line feed passes, while tab, carriage return, NUL, DEL and U+0085 are refused. Characters that
  // open or close a direction run (U+202E, U+202A, U+2068, U+2069) are refused too, but the plain
  // mark U+200F passes. The NUL case gives its length, 6, as the string would otherwise end after
  // "Ana".
  const Case cases[] = {
      {"2048 bytes", std::string(2048, 'a'), true},
      {"2049 bytes", std::string(2049, 'a'), false},
      {"2048 bytes of two-byte letters", two_byte, true},
      {"2050 bytes of two-byte letters", two_byte + "\xC3\xA9", false},
      {"empty", "", false},
      {"line feed", "Ana\nBo", true},
      {"tab", "Ana\tBo", false},
      {"carriage return", "Ana\rBo", false},
      {"NUL", std::string("Ana\0Bo", 6), false},
      {"DEL", "Ana\x7F", false},
      {"C1 next line", "Ana\xC2\x85", false},
      {"right-to-left override", "Ana \xE2\x80\xAE" "oB", false},
      {"left-to-right embedding", "\xE2\x80\xAA" "Ana", false},
      {"first strong isolate", "\xE2\x81\xA8" "Ana", false},
      {"pop directional isolate", "Ana\xE2\x81\xA9", false},
      {"right-to-left mark stays", "Ana \xE2\x80\x8F", true},
      {"Arabic name", "\xD8\xB9\xD9\x84\xD9\x8A on Laptop", true},
      {"invalid UTF-8", "Ana\xFF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = NativeDialogContent::verification(kItem, kAnyCode, c.text);
    EXPECT_EQ(content.ok(), c.accepted);
    if (content) {
      EXPECT_EQ(content->kind(), 0);
      EXPECT_EQ(content->text(), c.text);
      EXPECT_FALSE(content->details());
      EXPECT_FALSE(content->comparison());
    } else {
      expect_unavailable(content.error());
    }
  }
}

TEST(VerificationContent, IdMustBeVersion4WithTheStandardVariant) {
  auto id = kItem;
  EXPECT_TRUE(NativeDialogContent::verification(id, kAnyCode, "x").ok());
  id[6] = 0x1d;  // version 1
  EXPECT_FALSE(NativeDialogContent::verification(id, kAnyCode, "x").ok());
  // Starts again from the valid id, so the variant is the only thing wrong: 0xca begins with the
  // bits 110 instead of 10.
  id = kItem;
  id[8] = 0xca;  // another variant
  EXPECT_FALSE(NativeDialogContent::verification(id, kAnyCode, "x").ok());
}

TEST(ReviewContent, KindsDetailsAndComparison) {
  const CodeBytes other{9};
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::optional<std::string> details;
    std::optional<CodeBytes> comparison;
    std::string text;
    bool accepted;
  };
  const std::string body = "Company Acme";
  // Absent and empty details differ: kind 1 takes an empty string, while kind 3 is refused when
  // there is none. Kind 4 refuses details, kind 9 requires a second code, and kinds 5 and 6 refuse
  // one. The body may have 65,536 bytes here, far above the 2048 of a verification text, but
  // direction overrides stay refused.
  const Case cases[] = {
      {"kind 0 belongs to the verification sheet", 0, std::nullopt, std::nullopt, body, false},
      {"kind 10", 10, std::nullopt, std::nullopt, body, false},
      {"kind 4 without content", 4, std::nullopt, std::nullopt, body, true},
      {"kind 4 with content", 4, "x", std::nullopt, body, false},
      {"kind 3 without content", 3, std::nullopt, std::nullopt, body, false},
      {"kind 3 with 4 MiB", 3, std::string(4194304, 'a'), std::nullopt, body, true},
      {"kind 3 with 4 MiB + 1", 3, std::string(4194305, 'a'), std::nullopt, body, false},
      {"kind 8 with invalid UTF-8", 8, "\xC3(", std::nullopt, body, false},
      {"kind 1 with empty content", 1, "", std::nullopt, body, true},
      {"kind 2 with content", 2, "# Plan\n", std::nullopt, body, true},
      {"kind 5 without a second code", 5, std::nullopt, std::nullopt, body, true},
      {"kind 5 with a second code", 5, std::nullopt, other, body, false},
      {"kind 9 with a second code", 9, std::nullopt, other, body, true},
      {"kind 9 without one", 9, std::nullopt, std::nullopt, body, false},
      {"kind 6 with a second code", 6, std::nullopt, other, body, false},
      {"text of 65,536 bytes", 7, std::nullopt, std::nullopt, std::string(65536, 'a'), true},
      {"text of 65,537 bytes", 7, std::nullopt, std::nullopt, std::string(65537, 'a'), false},
      {"empty text", 7, std::nullopt, std::nullopt, "", false},
      {"bidi override in the text", 7, std::nullopt, std::nullopt, "Device \xE2\x80\xAE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = NativeDialogContent::document_inner(kItem, kAnyCode, c.text, c.details, c.kind, c.comparison);
    EXPECT_EQ(content.ok(), c.accepted);
    if (content) {
      EXPECT_EQ(content->kind(), c.kind);
      EXPECT_EQ(content->details(), c.details);
      EXPECT_EQ(content->comparison(), c.comparison);
    } else {
      expect_unavailable(content.error());
    }
  }
}

TEST(ReviewContent, IdMustBeAVersion4Uuid) {
  auto id = kItem;
  // Version 5. Kind 4 without details is accepted with a valid id, so only the id can cause this
  // refusal.
  id[6] = 0x5d;
  EXPECT_FALSE(NativeDialogContent::document_inner(id, kAnyCode, "x", std::nullopt, 4, std::nullopt).ok());
}

TEST(ComparisonCode, NormalisesWhatAPersonTypes) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  struct Case {
    const char* name;
    std::string typed;
    bool gives_code;
  };
  std::string spaced;
  // Makes eight groups of eight digits, each after two spaces and before a tab; the group at 24
  // ends in a line break instead. That is 89 characters for 64 digits.
  for (std::size_t i = 0; i < upper.size(); i += 8) spaced += "  " + upper.substr(i, 8) + (i == 24 ? "\r\n" : "\t");
  // The limit of 256 applies to the input as typed, before white space is dropped: 64 digits and
  // 192 spaces pass, one more space fails although the digits are the same. Dashes and the
  // non-ASCII space U+00A0 are not skipped, and a 65th digit is refused rather than cut off.
  const Case cases[] = {
      {"upper case", upper, true},
      {"lower case with spaces and line breaks", "0123456789abcdef 0123456789abcdef\n0123456789abcdef\r\n0123456789abcdef",
       true},
      {"groups with tabs", spaced, true},
      {"63 digits", upper.substr(1), false},
      {"65 digits", upper + "0", false},
      {"a letter g", upper.substr(1) + "g", false},
      {"a dash", upper.substr(0, 32) + "-" + upper.substr(32), false},
      {"a non-ASCII space", upper.substr(0, 32) + "\xC2\xA0" + upper.substr(32), false},
      {"empty", "", false},
      {"right digits among 256 units", upper + std::string(192, ' '), true},
      {"right digits among 257 units", upper + std::string(193, ' '), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto code = comparison_code(c.typed);
    EXPECT_EQ(code.has_value(), c.gives_code);
    if (code) {
      EXPECT_EQ(*code, upper);
    }
  }
}

TEST(ComparisonCode, DisplayFormAndHex) {
  const std::string code = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
  EXPECT_EQ(formatted_code(code),
            "00112233 44556677 8899AABB CCDDEEFF\n00112233 44556677 8899AABB CCDDEEFF");
  // The first half is in lower case and the second in upper case; both are read, and code_hex
  // writes upper case only.
  const auto bytes = code_from_hex("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(code_hex(*bytes), code);
  EXPECT_FALSE(code_from_hex(code.substr(1)));
  // 63 digits and a G make the right length, so it is the character that is refused.
  EXPECT_FALSE(code_from_hex(code.substr(1) + "G"));
}

}  // namespace
}  // namespace velmar::device_verification_ui
