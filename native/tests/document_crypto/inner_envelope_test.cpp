// The padded inner envelope: its sizes, its name and content limits, and
// the refusals of a reader that rebuilds the encoding it expects.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "cbor/encoder.hpp"
#include "document_crypto/package_digest.hpp"

#include "document_crypto/devices.hpp"
#include "document_crypto/inner_envelope.hpp"

namespace velmar::document_crypto {
namespace {

using test::random_v4;

// Makes an envelope with three fresh ids and reserved number 0, so a case needs to give only what
// it tests. A refusal by make is returned as it is.
Result<InnerEnvelope, CryptoFailure> envelope(std::string name, std::string content,
                                              std::optional<Uuid> reserved = std::nullopt) {
  return InnerEnvelope::make(random_v4(), random_v4(), random_v4(), reserved, 0, std::move(name), std::move(content));
}

// Copies the bytes out, because the view points into a buffer that is gone once this expression
// ends.
std::string filled(const InnerEnvelope& e) { return std::string(e.encode_padded().value().view()); }

// The size covers eight bytes of magic and length, the encoding, and at least one byte of fill,
// rounded up to a multiple of 4096. For 4087 that is 8 + 4087 + 1 = 4096 exactly.
TEST(InnerEnvelope, FilledSizeIsTheNextWholeFourKibAboveTheEncoding) {
  EXPECT_EQ(filled_size(4087), 4096u) << "one fill byte";
  // Here header and encoding already fill 4096 bytes. Since the fill may not be empty, a further
  // whole block is added.
  EXPECT_EQ(filled_size(4088), 8192u) << "a whole block of fill";
  EXPECT_EQ(filled_size(0), 4096u);
}

// Plaintext sizes and what the filled envelope (the age plaintext) comes to:
// every content size within one 4 KiB step gives the same size.
TEST(InnerEnvelope, SizeLeaksTheContentOnlyToFourKib) {
  const std::string name = "notes.md";
  // The encoding's fixed size for this name: the 11 items around the content.
  const std::size_t overhead = envelope(name, "").value().encode_cbor().value().size();
  struct Row {
    std::size_t content;
    std::size_t filled;
  };
  std::vector<Row> rows;
  // The lengths sit on both sides of a 4 KiB step and of 65,536, where the length heads grow, and
  // end at the largest content allowed.
  for (std::size_t content : {0, 1, 100, 1000, 3000, 3999, 4000, 4095, 4096, 8000, 65'536, 100'000, 1'048'576,
                              2'097'152}) {
    const auto e = envelope(name, std::string(content, 'x'));
    ASSERT_TRUE(e.ok()) << content;
    const std::size_t size = e->encode_padded().value().size();
    rows.push_back({content, size});
    EXPECT_EQ(size % 4096, 0u) << content;
    // These two checks together say that the fill is between 1 and 4096 bytes long.
    EXPECT_GT(size, e->encode_cbor().value().size() + 8) << content;
    EXPECT_LE(size - (e->encode_cbor().value().size() + 8), 4096u) << content;
  }
  for (const auto& row : rows) std::printf("content %9zu bytes -> envelope %9zu bytes\n", row.content, row.filled);
  // Contents whose encodings fall in one 4 KiB step are indistinguishable.
  const std::size_t step_start = 4096 - 8 - overhead - 4;  // content lengths grow the head at 24, 256, 65,536
  std::set<std::size_t> sizes;
  // Starting at 300 puts the lengths in the range with three-byte heads. The length is written
  // twice, as an item of its own and as the head of the content, so each head grows by two bytes
  // over the empty content; that is the 4 subtracted above. The largest encoding here is then 4087
  // bytes, which still fits one block.
  for (std::size_t content = 300; content < step_start; content += 97)
    sizes.insert(envelope(name, std::string(content, 'y')).value().encode_padded().value().size());
  EXPECT_EQ(sizes, std::set<std::size_t>{4096});
  // 2,097,152 is 512 blocks, and the header, the other items and the fill need one more: 513 times
  // 4096 is 2,101,248.
  EXPECT_EQ(envelope(name, std::string(2'097'152, 'z')).value().encode_padded().value().size(), 2'101'248u)
      << "the largest content fills to the largest envelope";
}

TEST(InnerEnvelope, NameAndContentLimits) {
  struct Case {
    std::string name;
    std::size_t content;
    std::optional<CryptoFailure> failure;
  };
  // The name limit counts bytes: 255 pass and 256 do not. Of the broken UTF-8 names, 0xFF occurs
  // in no valid text, 0xC3 lacks its second byte, 0xC0 0xAF is an overlong slash, and 0xED 0xA0
  // 0x80 encodes a surrogate. Three dots are an ordinary name, unlike one or two.
  const std::vector<Case> cases = {
      {std::string(255, 'n'), 0, std::nullopt},
      {std::string(256, 'n'), 0, CryptoFailure::InvalidName},
      {"", 0, CryptoFailure::InvalidName},
      {".", 0, CryptoFailure::InvalidName},
      {"..", 0, CryptoFailure::InvalidName},
      {"...", 0, std::nullopt},
      {"a/b.md", 0, CryptoFailure::InvalidName},
      {"a\\b.md", 0, CryptoFailure::InvalidName},
      {"a\tb.md", 0, CryptoFailure::InvalidName},
      {"a\x7f.md", 0, CryptoFailure::InvalidName},
      {"Grüße.md", 0, std::nullopt},
      // The reader takes the name as UTF-8 text, so no other bytes are sealed.
      {"\xff.md", 0, CryptoFailure::InvalidName},
      {"Gr\xc3.md", 0, CryptoFailure::InvalidName},
      {"\xc0\xaf.md", 0, CryptoFailure::InvalidName},
      {"\xed\xa0\x80.md", 0, CryptoFailure::InvalidName},
      {"notes.md", 2'097'152, std::nullopt},
      {"notes.md", 2'097'153, CryptoFailure::TooLarge},
  };
  for (const auto& c : cases) {
    const auto made = envelope(c.name, std::string(c.content, 'c'));
    if (c.failure) {
      ASSERT_FALSE(made.ok()) << c.name.size() << " " << c.content;
      EXPECT_EQ(made.error(), *c.failure) << c.name;
    } else {
      EXPECT_TRUE(made.ok()) << c.name;
    }
  }
}

TEST(InnerEnvelope, RoundTripsAndIgnoresTheFill) {
  const auto reserved = random_v4();
  // The reserved id and number are both set to something other than their empty values, so losing
  // either would show.
  const auto e = InnerEnvelope::make(random_v4(), random_v4(), random_v4(), reserved, 7, "plan.md", "# Plan\n").value();
  std::string bytes = filled(e);
  // Changes the last 29 bytes. The encoding is far shorter than the block, so they are all fill,
  // and decoding must succeed whatever the fill holds. Its length is still checked, as the
  // refusals below show.
  for (std::size_t at = bytes.size() - 1; at > bytes.size() - 30; --at) bytes[at] ^= 0x5A;
  const auto back = InnerEnvelope::decode_padded(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->name(), "plan.md");
  EXPECT_EQ(back->content(), "# Plan\n");
  EXPECT_EQ(back->company_id(), e.company_id());
  EXPECT_EQ(back->document_id(), e.document_id());
  EXPECT_EQ(back->transfer_id(), e.transfer_id());
  EXPECT_EQ(back->reserved_id(), reserved);
  EXPECT_EQ(back->reserved_number(), 7u);
}

// The encoding written by hand, so each field can be spoiled on its own.
struct Parts {
  // This changes only the count in the array head. The builder still writes eleven items, so 12
  // announces one that is not there.
  std::uint64_t items = 11;
  Uuid reserved_id = random_v4();
  bool reserved = false;
  std::string content = "body";
  // Matches the four bytes of "body". It has to stay below 24, because the builder writes it as a
  // single byte.
  std::uint64_t declared = 4;
  bool long_length = false;  // the content length in a longer head than needed
  bool bad_digest = false;
};

// Writes the items in the order the reader expects: two ones, three ids, the reserved id or null,
// the reserved number, name, content length, digest and content.
std::string hand_filled(const Parts& p) {
  canonical::Encoder out;
  out.head(canonical::kArray, p.items);
  out.head(canonical::kUnsigned, 1);
  out.head(canonical::kUnsigned, 1);
  for (int i = 0; i < 3; ++i) out.bytes(as_chars(random_v4()));
  if (p.reserved)
    out.bytes(as_chars(p.reserved_id));
  else
    out.null();
  out.head(canonical::kUnsigned, 0);
  out.text("n.md");
  std::string encoding = out.take();
  // The length is appended by hand so that it can take the wrong form. CBOR holds 4 in the single
  // byte 0x04; 0x18 0x04 is the same number with a needless extra byte, which a canonical reader
  // must refuse.
  if (p.long_length)
    encoding += std::string("\x18", 1) + static_cast<char>(p.declared);
  else
    encoding += static_cast<char>(p.declared);
  canonical::Encoder tail;
  Digest digest = sha256(p.content);
  // One flipped bit gives a digest of the right length that does not belong to the content.
  if (p.bad_digest) digest[0] ^= 1;
  tail.bytes(as_chars(digest));
  tail.bytes(p.content);
  encoding += tail.take();
  std::string bytes = "VLE1";
  // Writes the encoding's size as four bytes, highest first. A size of 300 becomes 00 00 01 2C.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(encoding.size() >> (24 - 8 * i));
  bytes += encoding;
  // The filled size already counts the eight header bytes, so the whole string is extended to it
  // with zeros.
  bytes.resize(filled_size(encoding.size()), '\0');
  return bytes;
}

TEST(InnerEnvelope, ReaderRefusals) {
  const auto good = filled(envelope("notes.md", "content").value());
  Uuid v1 = random_v4();
  // Keeps the low half of the byte and sets the version to 1, so the version is the only thing
  // wrong with the id.
  v1[6] = (v1[6] & 0x0F) | 0x10;
  struct Case {
    const char* what;
    std::string bytes;
    CryptoFailure failure;
  };
  // Eight bytes are just the magic and the length, with no encoding behind them. One fill byte too
  // few and a whole block too many are both BadFill, so the total size must be exactly the one
  // that follows from the encoding's length.
  const std::vector<Case> cases = {
      {"magic changed", "XLE1" + good.substr(4), CryptoFailure::BadEnvelope},
      {"eight bytes", good.substr(0, 8), CryptoFailure::BadEnvelope},
      {"last fill byte cut", good.substr(0, good.size() - 1), CryptoFailure::BadFill},
      {"a block too many", good + std::string(4096, '\0'), CryptoFailure::BadFill},
      {"twelve items", hand_filled({.items = 12}), CryptoFailure::Malformed},
      {"content length in a long head", hand_filled({.long_length = true}), CryptoFailure::NonCanonical},
      {"reserved id of version 1", hand_filled({.reserved_id = v1, .reserved = true}), CryptoFailure::InvalidIdentity},
      {"digest of other content", hand_filled({.bad_digest = true}), CryptoFailure::ContextMismatch},
      {"declared length differs", hand_filled({.declared = 5}), CryptoFailure::ContextMismatch},
  };
  // If the hand-written form were wrong by itself, the spoiled variants could be refused for the
  // wrong reason.
  EXPECT_TRUE(InnerEnvelope::decode_padded(hand_filled({})).ok()) << "the hand-written encoding itself is good";
  for (const auto& c : cases) {
    const auto decoded = InnerEnvelope::decode_padded(c.bytes);
    // Stops here if a case decodes after all, since there would then be no error to read on the
    // next line.
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_EQ(decoded.error(), c.failure) << c.what;
  }
}

}  // namespace
}  // namespace velmar::document_crypto
