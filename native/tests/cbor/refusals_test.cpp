// Every encoding the reader refuses, each with the read a fixed-layout
// reader would make there: long forms of a head as NonCanonical; cut-short
// input, indefinite lengths, reserved forms, types outside the subset (maps,
// negative integers, tags, floats, booleans), lengths beyond their limit and
// text that is not UTF-8 as Malformed.
#include <gtest/gtest.h>

#include "cbor/item.hpp"

namespace velmar::test {
namespace {

// Each enumerator stands for one decoder call in refusal_of. Fixed16 and Optional16 differ in that
// the optional slot also accepts null.
enum class Read { Unsigned, Array, Fixed16, Fixed32, Optional16, Text, Bytes };

// Serves two fields. As a position it means that the stopping point is not checked. As a limit it
// is the largest size_t, so that the rows with lengths near 2^64 cannot be refused for exceeding
// their limit and must fail against the bytes that remain.
constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// Rows are filled by position, so one that checks where the read stopped must also give a limit,
// even when its read takes none: hence the 0 before the position in the Unsigned and Fixed16 rows.
struct Refusal {
  const char* name;
  std::string input_hex;
  Read read;
  CryptoFailure failure;
  std::size_t limit = 0;           // for Text and Bytes
  std::size_t position = kAny;     // where the failing read stopped, when it matters
};

// Makes a single read on a fresh decoder and returns its failure. A read that succeeds is reported
// here by name, since the value-initialized failure returned then says nothing about the input.
CryptoFailure refusal_of(const Refusal& r) {
  const std::string input = unhex(r.input_hex);
  canonical::Decoder d(input);
  CryptoFailure got{};
  // Generic because each read returns a Result with its own value type; only ok and error are
  // used.
  const auto take = [&](const auto& result) {
    if (result.ok()) {
      ADD_FAILURE() << r.name << ": read succeeded";
    } else {
      got = result.error();
    }
  };
  switch (r.read) {
    case Read::Unsigned: take(d.value(canonical::kUnsigned)); break;
    case Read::Array: take(d.value(canonical::kArray)); break;
    case Read::Fixed16: take(d.fixed_bytes<16>()); break;
    case Read::Fixed32: take(d.fixed_bytes<32>()); break;
    case Read::Optional16: take(d.optional_fixed_bytes()); break;
    case Read::Text: take(d.text(r.limit)); break;
    case Read::Bytes: take(d.bytes(r.limit)); break;
  }
  if (r.position != kAny) {
    EXPECT_EQ(d.position(), r.position) << r.name;
  }
  return got;
}

// Hex for n filler bytes, two digits each: x(2) is "7878". The default filler is ASCII and so
// valid UTF-8, which leaves the length or the head as the only reason to refuse a text row built
// with it.
std::string x(std::size_t n, char c = 'x') { return hex(std::string(n, c)); }

// In the first group the value is sound and only its head is too long: in 1817 the byte 18
// announces a one-byte argument, 17 is 23, and 23 fits in the head itself. The limits there exceed
// the announced lengths, 300 for 255 for example, so that the limit cannot be what refuses. A new
// row should likewise break one rule only, or its failure may come from another check.
const std::vector<Refusal>& refusals() {
  using enum CryptoFailure;
  // Positions show what was consumed before the refusal. Fifteen bytes for 16 stop at 16, one head
  // byte and the whole body, while 17 bytes stop at 1 with the body unread. The text of 256 stops
  // at 3, after its three-byte head. In the row 5bffffffffffffffff00 the head takes 9 bytes, and 9
  // plus 2^64-1 wraps to 8, less than the input's 10, so a bounds check that added the two would
  // let it through.
  static const std::vector<Refusal> table = {
      // Heads longer than their value needs.
      {"23 in two bytes", "1817", Read::Unsigned, NonCanonical},
      {"0 in two bytes", "1800", Read::Unsigned, NonCanonical},
      {"255 in three bytes", "1900ff", Read::Unsigned, NonCanonical},
      {"65535 in five bytes", "1a0000ffff", Read::Unsigned, NonCanonical},
      {"0 in five bytes", "1a00000000", Read::Unsigned, NonCanonical},
      {"2^32-1 in nine bytes", "1b00000000ffffffff", Read::Unsigned, NonCanonical},
      {"0 in nine bytes", "1b0000000000000000", Read::Unsigned, NonCanonical},
      {"byte length 1 in two bytes", "580161", Read::Bytes, NonCanonical, 10},
      {"text length 1 in two bytes", "780161", Read::Text, NonCanonical, 10},
      {"text length 255 in three bytes", "7900ff" + x(255), Read::Text, NonCanonical, 300},
      {"array of 1 in two bytes", "980101", Read::Array, NonCanonical},
      {"16 bytes with a two-byte head", "5810" + x(16), Read::Optional16, NonCanonical},
      {"32 bytes with a three-byte head", "590020" + x(32), Read::Fixed32, NonCanonical},
      // Cut short.
      {"nothing", "", Read::Unsigned, Malformed, 0, 0},
      {"one-byte argument missing", "18", Read::Unsigned, Malformed},
      {"two-byte argument cut", "1901", Read::Unsigned, Malformed},
      {"four-byte argument cut", "1a000100", Read::Unsigned, Malformed},
      {"eight-byte argument cut", "1b00000001000000", Read::Unsigned, Malformed},
      {"byte string shorter than its head", "44010203", Read::Bytes, Malformed, 10},
      {"text shorter than its head", "644945", Read::Text, Malformed, 10},
      {"optional slot at the end", "", Read::Optional16, Malformed},
      // Reserved and indefinite forms (the indefinite ones from RFC 8949 Appendix A).
      {"reserved 28", "1c", Read::Unsigned, Malformed},
      {"reserved 29", "1d", Read::Unsigned, Malformed},
      {"reserved 30", "1e", Read::Unsigned, Malformed},
      {"indefinite 31", "1f", Read::Unsigned, Malformed},
      {"indefinite byte string", "5f42010243030405ff", Read::Bytes, Malformed, 10},
      {"indefinite text", "7f657374726561646d696e67ff", Read::Text, Malformed, 20},
      {"indefinite empty array", "9fff", Read::Array, Malformed},
      {"indefinite nested array", "9f018202039f0405ffff", Read::Array, Malformed},
      // Types outside the subset where a subset type is expected.
      {"integer for bytes", "01", Read::Bytes, Malformed, 10, 1},
      {"bytes for an integer", "40", Read::Unsigned, Malformed, 0, 1},
      {"text for bytes", "6161", Read::Bytes, Malformed, 10},
      {"bytes for text", "4161", Read::Text, Malformed, 10},
      {"negative integer", "20", Read::Unsigned, Malformed},
      {"empty map for an array", "a0", Read::Array, Malformed},
      {"map with unsorted keys", "a202000100", Read::Array, Malformed},
      {"map with a duplicate key", "a201000100", Read::Array, Malformed},
      {"tag", "c074323031332d30332d32315432303a30343a30305a", Read::Text, Malformed, 40},
      {"false", "f4", Read::Unsigned, Malformed},
      {"true", "f5", Read::Unsigned, Malformed},
      {"null for an integer", "f6", Read::Unsigned, Malformed},
      {"null for a required string", "f6", Read::Fixed32, Malformed},
      {"undefined in the optional slot", "f7", Read::Optional16, Malformed},
      {"half float", "f97e00", Read::Unsigned, Malformed},
      {"double", "fb3ff199999999999a", Read::Unsigned, Malformed},
      // Lengths beyond their limit or beyond the input.
      {"15 bytes for 16", "4f" + x(15), Read::Fixed16, Malformed, 0, 16},
      {"17 bytes for 16, left unread", "51" + x(17), Read::Fixed16, Malformed, 0, 1},
      {"17 bytes in the optional slot", "51" + x(17), Read::Optional16, Malformed, 0, 1},
      {"31 bytes for 32", "581f" + x(31), Read::Fixed32, Malformed},
      {"text of 256 over a limit of 255", "790100" + x(256), Read::Text, Malformed, 255, 3},
      {"bytes of 11 over a limit of 10", "4b" + x(11), Read::Bytes, Malformed, 10},
      {"more bytes announced than remain", "4501020304", Read::Bytes, Malformed, 10},
      {"length near 2^64", "5bffffffffffffffff00", Read::Bytes, Malformed, kAny},
      {"length 2^64-16", "5bfffffffffffffff0" + x(4), Read::Bytes, Malformed, kAny},
      {"text length near 2^64", "7bffffffffffffffff61", Read::Text, Malformed, kAny},
      // Text that is not UTF-8.
      {"stray continuation byte", "6180", Read::Text, Malformed, 10},
      {"lead byte without continuation", "62c328", Read::Text, Malformed, 10},
      {"overlong slash", "62c0af", Read::Text, Malformed, 10},
      {"overlong three-byte", "63e08080", Read::Text, Malformed, 10},
      {"surrogate", "63eda080", Read::Text, Malformed, 10},
      {"past U+10FFFF", "64f4908080", Read::Text, Malformed, 10},
      {"four-byte form cut", "63f09085", Read::Text, Malformed, 10},
      {"byte 0xff", "61ff", Read::Text, Malformed, 10},
  };
  return table;
}

TEST(CanonicalRefusals, EachIsRefusedWithItsFailure) {
  for (const auto& r : refusals()) EXPECT_EQ(refusal_of(r), r.failure) << r.name;
}

// Counts and trailing bytes are the layout reader's checks: the array head
// itself is read, the wrong count or the extra byte is what refuses.
TEST(CanonicalRefusals, LayoutReadersRefuseWrongCountsAndTrailingBytes) {
  const Item expected = a({u(1), u(2), u(3)});
  // Head 82 announces two items; read_as compares that with the expected three before it reads any
  // of them.
  EXPECT_EQ(decoded_as(unhex("820102"), expected).error(), CryptoFailure::Malformed);
  EXPECT_EQ(decoded_as(unhex("8401020304"), expected).error(), CryptoFailure::Malformed);
  // All three items read well here; the 00 after them is caught by the at_end check in decoded_as.
  EXPECT_EQ(decoded_as(unhex("8301020300"), expected).error(), CryptoFailure::Malformed);
  // The expected item gives kinds and counts, not numbers: 18ff reads as 255 where 3 stands in the
  // layout, and succeeds. Two bytes are the shortest form for 255, so the head is canonical too.
  EXPECT_EQ(decoded_as(unhex("83010218ff"), expected).value(), a({u(1), u(2), u(255)}));
  // 1803 is 3 in two bytes. The failure of the nested read comes out of the array unchanged, as
  // NonCanonical and not as the Malformed of a wrong layout.
  EXPECT_EQ(decoded_as(unhex("8301021803"), expected).error(), CryptoFailure::NonCanonical);
}

}  // namespace
}  // namespace velmar::test
