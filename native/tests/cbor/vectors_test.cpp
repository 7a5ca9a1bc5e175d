// The examples of RFC 8949 Appendix A that fall inside the subset, and the
// head widths at their boundaries: each value is written to exactly these
// bytes and read back from them.
#include <gtest/gtest.h>

#include "cbor/item.hpp"

namespace velmar::test {
namespace {

// One row of the table that both the encode and the decode test walk. hex is a std::string because
// the long rows build theirs at run time; name only labels a failure.
struct Vector {
  const char* name;
  Item value;
  std::string hex;
};

// Returns the items 1 to n in order. one_to(25) crosses a head width: 1 to 23 take one byte each,
// 24 and 25 take two (1818, 1819), and the count 25 itself needs the two-byte head 9819.
std::vector<Item> one_to(std::uint64_t n) {
  std::vector<Item> items;
  for (std::uint64_t i = 1; i <= n; ++i) items.push_back(u(i));
  return items;
}

const std::vector<Vector>& vectors() {
  // Built once, on the first call, and then shared by reference. To check a row by hand, split its
  // first byte into the top three bits (the kind) and the low five (the size): 1000 is 19 03e8,
  // where 0x19 is kind 0 with size code 25, meaning two bytes follow. A length up to 23 sits in
  // the head itself, so 23 bytes start with 0x40 + 23 = 57 and 24 bytes with 58 18.
  static const std::vector<Vector> table = {
      // RFC 8949 Appendix A.
      {"0", u(0), "00"},
      {"1", u(1), "01"},
      {"10", u(10), "0a"},
      {"23", u(23), "17"},
      {"24", u(24), "1818"},
      {"25", u(25), "1819"},
      {"100", u(100), "1864"},
      {"1000", u(1000), "1903e8"},
      {"1000000", u(1000000), "1a000f4240"},
      {"1000000000000", u(1000000000000), "1b000000e8d4a51000"},
      {"2^64-1", u(18446744073709551615u), "1bffffffffffffffff"},
      {"null", null(), "f6"},
      {"empty bytes", b(""), "40"},
      {"4 bytes", b("\x01\x02\x03\x04"), "4401020304"},
      {"empty text", t(""), "60"},
      {"a", t("a"), "6161"},
      {"IETF", t("IETF"), "6449455446"},
      {"quote backslash", t("\"\\"), "62225c"},
      {"u+00fc", t("\u00fc"), "62c3bc"},
      {"u+6c34", t("\u6c34"), "63e6b0b4"},
      {"u+10151", t("\U00010151"), "64f0908591"},
      {"empty array", a({}), "80"},
      {"[1,2,3]", a({u(1), u(2), u(3)}), "83010203"},
      {"[1,[2,3],[4,5]]", a({u(1), a({u(2), u(3)}), a({u(4), u(5)})}), "8301820203820405"},
      {"[1..25]", a(one_to(25)), "98190102030405060708090a0b0c0d0e0f101112131415161718181819"},
      // Each head width at both of its ends.
      {"255", u(255), "18ff"},
      {"256", u(256), "190100"},
      {"65535", u(65535), "19ffff"},
      {"65536", u(65536), "1a00010000"},
      {"2^32-1", u(4294967295u), "1affffffff"},
      {"2^32", u(4294967296u), "1b0000000100000000"},
      {"array of 15", a(one_to(15)), "8f0102030405060708090a0b0c0d0e0f"},
      {"16 bytes", b(std::string(16, '\xab')), "50abababababababababababababababab"},
      {"23 bytes", b(std::string(23, 'x')), "57" + hex(std::string(23, 'x'))},
      {"24 bytes", b(std::string(24, 'x')), "5818" + hex(std::string(24, 'x'))},
      {"32 bytes", b(std::string(32, '\0')), "5820" + hex(std::string(32, '\0'))},
      {"64 bytes", b(std::string(64, '\xff')), "5840" + hex(std::string(64, '\xff'))},
      {"255 bytes", b(std::string(255, 'y')), "58ff" + hex(std::string(255, 'y'))},
      {"256 bytes", b(std::string(256, 'y')), "590100" + hex(std::string(256, 'y'))},
      {"65536 text", t(std::string(65536, 'z')), "7a00010000" + hex(std::string(65536, 'z'))},
      {"null in an array", a({null(), b(std::string(16, '\x01'))}), "82f650" + hex(std::string(16, '\x01'))},
  };
  return table;
}

TEST(CanonicalVectors, EncodeToTheListedBytes) {
  for (const auto& v : vectors()) EXPECT_EQ(hex(encoded(v.value)), v.hex) << v.name;
}

TEST(CanonicalVectors, DecodeTheListedBytes) {
  for (const auto& v : vectors()) {
    const auto got = decoded_as(unhex(v.hex), v.value);
    // This must pass before value() is read. Unlike the EXPECT in the encode test, it ends the
    // whole test at the first row that fails to decode.
    ASSERT_TRUE(got.ok()) << v.name << ": failure " << static_cast<int>(got.error());
    EXPECT_EQ(got.value(), v.value) << v.name;
  }
}

// The input is f6 (null) followed by 01 (unsigned 1). An empty slot is a success without a value,
// not an error, and the 1 must still be there for the next read.
TEST(CanonicalVectors, OptionalSlotConsumesOnlyTheNullByte) {
  const std::string input = unhex("f601");
  canonical::Decoder d(input);
  const auto absent = d.optional_fixed_bytes();
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  EXPECT_EQ(d.position(), 1u);
  EXPECT_EQ(d.value(canonical::kUnsigned).value(), 1u);
  EXPECT_TRUE(d.at_end());
}

TEST(CanonicalVectors, TextAndBytesAreBorrowedFromTheInput) {
  // By offset: 0 is the head 61, 1 is the letter a, 2 is the head 44, and 3 to 6 are the four
  // bytes. Equal pointers show that nothing was copied, so the input has to outlive the views.
  const std::string input = unhex("6161" "4401020304");
  canonical::Decoder d(input);
  EXPECT_EQ(d.text(1).value().data(), input.data() + 1);
  EXPECT_EQ(d.bytes(4).value().data(), input.data() + 3);
}

TEST(CanonicalVectors, ReservedRoomKeepsTheBytes) {
  canonical::Encoder e;
  e.head(canonical::kArray, 2);
  // Reserving between the array head and its items must neither drop nor move what is already
  // written. 3000 is 0x0bb8, hence the head 59 0bb8.
  e.reserve(4096);
  e.bytes(std::string(3000, 'q'));
  e.text("end");
  EXPECT_EQ(hex(e.take()), "82" "590bb8" + hex(std::string(3000, 'q')) + "63656e64");
  EXPECT_TRUE(e.view().empty());
}

}  // namespace
}  // namespace velmar::test
