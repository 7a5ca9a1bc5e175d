// The building blocks of the age format against their published vectors.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "age/armor.hpp"
#include "age/base64.hpp"
#include "age/bech32.hpp"
#include "age/hkdf.hpp"
#include "age/x25519_identity.hpp"

namespace velmar::locked {
namespace {

// Each pair of digits becomes one byte, and an odd last digit is dropped. Empty text gives an
// empty vector, which the HKDF case without salt and info relies on.
std::vector<unsigned char> hex(std::string_view text) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

// One vector, with every value but the name written in hex. The length of okm also sets how much
// output is asked for.
struct HkdfCase {
  const char* name;
  const char* ikm;
  const char* salt;
  const char* info;
  const char* okm;
};

// RFC 5869, appendix A, the SHA-256 cases.
TEST(Hkdf, MatchesRfc5869Vectors) {
  const HkdfCase cases[] = {
      {"basic", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"long inputs",
       "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738"
       "393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f",
       "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f909192939495969798"
       "999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
       "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8"
       "e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8367"
       "793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {"empty salt and info", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) {
    // Kept in a variable because the info argument is a view that needs both its pointer and its
    // size. Passing the size matters: these bytes are arbitrary and need not end in a zero.
    const auto info_bytes = hex(c.info);
    const auto expected = hex(c.okm);
    // The size of out tells hkdf_sha256 how many bytes to derive. The cases ask for 42 or 82, more
    // than one 32-byte SHA-256 block, so the chaining from block to block is covered too.
    std::vector<unsigned char> out(expected.size());
    age::hkdf_sha256(hex(c.ikm), hex(c.salt), {reinterpret_cast<const char*>(info_bytes.data()), info_bytes.size()}, out);
    EXPECT_EQ(out, expected) << c.name;
  }
}

TEST(Bech32, ReadsValidTextsAndRoundTrips) {
  // BIP 173 valid checksums (any data), plus one in upper case.
  for (const char* text : {"A12UEL5L", "a12uel5l", "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
                           "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w"}) {
    // In "a12uel5l" the six characters after the separator are all checksum, so a text with no
    // data at all is still valid.
    EXPECT_TRUE(age::bech32_decode(text).has_value()) << text;
  }
  // Seven bytes are 56 bits, which take 12 five-bit groups with 4 bits of padding. The encoder has
  // to add that padding and the decoder has to drop it for the bytes to come back equal.
  const std::vector<unsigned char> bytes = {0, 1, 2, 0xfe, 0xff, 0x80, 7};
  const auto text = age::bech32_encode("age", bytes);
  const auto back = age::bech32_decode(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->hrp, "age");
  EXPECT_EQ(back->bytes, bytes);
}

TEST(Bech32, RefusesMalformedTexts) {
  const std::string good = age::bech32_encode("age", std::vector<unsigned char>(32, 0x5a));
  std::string flipped = good;
  // Index 10 lies past "age1", in the data. The new character is also from the Bech32 alphabet, so
  // only the checksum can tell that the text was changed.
  flipped[10] = flipped[10] == 'q' ? 'p' : 'q';
  std::string mixed = good;
  // Upper case alone is valid, but a mixture is not. The bytes 0x5a 0x5a begin 01011 01001,
  // spelled "tf", so index 5 is the letter f; on a digit toupper would change nothing and the text
  // would stay valid.
  mixed[5] = static_cast<char>(std::toupper(mixed[5]));
  for (const std::string& text : std::vector<std::string>{
           flipped, mixed, "pzry9x0s0muk",  // no separator
           "1pzry9x0s0muk",                   // empty human part
           "x1b4n0q5v",                       // invalid data character
           "li1dgmt3",                        // checksum too short
           "a12uel5l ",                       // a space
           good.substr(0, good.size() - 1)}) {
    EXPECT_FALSE(age::bech32_decode(text).has_value()) << text;
  }
  // Right checksums around bad padding: one byte 0xff with its two padding
  // bits set to 01, and the same byte followed by a whole group of padding.
  ASSERT_TRUE(age::bech32_decode("age1luyvfgxs").has_value()) << "the same byte, padded with zeros";
  // The data "la" stands for 11111 11101: eight bits of 0xff, then 01. The accepted text above has
  // "lu", 11111 11100, whose two spare bits are zero.
  EXPECT_FALSE(age::bech32_decode("age1lae6aamz").has_value()) << "non-zero padding";
  // The data "luq" is 15 bits for one byte. The seven left over are all zero, but they include a
  // whole group that no byte needs.
  EXPECT_FALSE(age::bech32_decode("age1luqrr2q7m").has_value()) << "seven padding bits";
}

TEST(Armor, LinesAre64ColumnsAndSizeIsExact) {
  // A line of 64 letters carries 48 bytes, so the sizes sit around that edge: 48 fills one line,
  // 49 starts a second, and 96 fills two with nothing left for a third.
  for (std::size_t n : {1u, 47u, 48u, 49u, 96u, 1000u}) {
    std::string binary(n, '\x7f');
    std::string text;
    age::append_armored(text, binary);
    // armored_size counts the marker lines and line ends too. It must be exact, neither an
    // estimate nor an upper bound.
    EXPECT_EQ(text.size(), age::armored_size(n)) << n;
    EXPECT_TRUE(text.starts_with(std::string(age::kArmorBegin) + "\n"));
    EXPECT_TRUE(text.ends_with(std::string(age::kArmorEnd) + "\n"));
    const auto back = age::dearmor(text);
    EXPECT_TRUE(back.intact) << n;
    EXPECT_EQ(std::string(back.binary.begin(), back.binary.end()), binary);
  }
}

TEST(Armor, StreamsInPiecesOfAnySize) {
  // Pieces smaller than a line, straddling lines, and larger than many.
  std::string binary(5000, '\0');
  // 131 is odd, so 256 bytes in a row are all different, and a piece that is lost, repeated or
  // swapped with its neighbour alters the text.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 + 7);
  std::string whole;
  age::append_armored(whole, binary);
  for (std::size_t piece : {1u, 5u, 47u, 48u, 49u, 100u, 4096u}) {
    // The writer must append to what the string already holds; starting with other text shows that
    // it neither clears nor overwrites it.
    std::string text = "kept\n";
    // The writer is told the size of the whole input before the first piece, not the size of a
    // piece.
    age::ArmorWriter writer(text, binary.size());
    for (std::size_t at = 0; at < binary.size(); at += piece) {
      const std::size_t take = std::min(piece, binary.size() - at);
      writer.write(std::span(reinterpret_cast<const unsigned char*>(binary.data() + at), take));
    }
    // Has to follow the last write and come before the text is used. The 5000 bytes make 104 full
    // lines of 48 and a tail of 8, so the armour ends in a short line.
    writer.finish();
    EXPECT_EQ(text, "kept\n" + whole) << piece;

    age::ArmorReader reader(whole);
    // Ten bytes of spare room let the loop ask for more than there is, so the reader gets to
    // report the end, and surplus output would make the result too long.
    std::string back(binary.size() + 10, '\0');
    std::size_t got = 0;
    for (;;) {
      const std::size_t n = reader.read(reinterpret_cast<unsigned char*>(back.data() + got), std::min(piece, back.size() - got));
      got += n;
      // Getting less than a whole piece means the end. With pieces of 4096 the second read has
      // room for 914 bytes and gets the last 904; with pieces of 5 the input divides evenly, so
      // one more read has to return 0.
      if (n < piece) break;
    }
    back.resize(got);
    EXPECT_EQ(back, binary) << piece;
    // Asked only after the data has been read to its end, since a fault in the closing lines
    // cannot be known earlier.
    EXPECT_TRUE(reader.intact()) << piece;
    EXPECT_EQ(reader.read(reinterpret_cast<unsigned char*>(back.data()), 1), 0u) << "nothing past the end";
    EXPECT_TRUE(reader.intact()) << "reading on at the end keeps the verdict";
  }
}

TEST(Base64, PublicCodecsAgreeWithTheConstantTimeOnes) {
  // Every byte value in every position of a group, and every tail length.
  std::vector<unsigned char> bytes(3 * 256 + 2);
  // 7 is odd, so each run of 256 bytes holds every byte value once, and i / 256 shifts the order
  // from one run to the next.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
  // Lengths 0 to 5 cover every remainder modulo 3 and the empty input, which must give a length of
  // 0 and not a failure. The full 770 bytes leave a remainder of 2.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{48}, bytes.size()}) {
    const std::span<const unsigned char> input(bytes.data(), n);
    std::string expected;
    age::append_base64_padded(expected, input);
    // The "_at" functions write into memory the caller has already sized, so the text gets its
    // full length before its data pointer is handed over.
    std::string text(expected.size(), '\0');
    ASSERT_EQ(age::encode_public_base64_padded_at(text.data(), input), expected.size()) << n;
    EXPECT_EQ(text, expected) << n;
    // Three bytes more than needed, so that the returned count, and not the size of the buffer,
    // has to say how much was decoded.
    std::vector<unsigned char> back(n + 3);
    const auto decoded = age::decode_public_base64_padded_at(back.data(), back.size(), text);
    ASSERT_TRUE(decoded.has_value()) << n;
    back.resize(*decoded);
    EXPECT_EQ(back, std::vector<unsigned char>(input.begin(), input.end())) << n;
  }
  unsigned char out[6];
  // Two full groups decode to 6 bytes, so the buffer is large enough for the eight-character texts
  // and their refusal is due to the text: a stray character, a byte above 0x7f, a space, or
  // padding in the middle. The last text has nine characters, which is no whole number of groups.
  for (std::string_view bad : {"QUJD*EVG", "QUJDREV\xff", "QUJD REV", "QU=DREVG", "QUJDREV=="})
    EXPECT_FALSE(age::decode_public_base64_padded_at(out, sizeof out, bad).has_value()) << bad;
  // A byte from 0x80 up is no letter, in the header's form either.
  EXPECT_FALSE(age::decode_base64_raw("QUJD\xc1").has_value());
  // The raw form takes a short last group without padding: "QUJD" is ABC and "RA" is one more
  // byte, D, with its spare bits zero.
  EXPECT_TRUE(age::decode_base64_raw("QUJDRA").has_value());
}

// One key exchange in hex: a secret scalar, the other side's share u, and the secret both must
// arrive at. Each value is 32 bytes.
struct X25519Case {
  const char* name;
  const char* scalar;
  const char* u;
  const char* shared;
};

// A stanza carrying `file_key` to `identity` over the share `u`, wrapped
// under `shared` as the age format derives its key.
age::Stanza stanza_over(const age::X25519Identity& identity, const std::vector<unsigned char>& u,
                        const std::vector<unsigned char>& shared, const age::FileKey& file_key) {
  // The salt is the share followed by the recipient, 64 bytes. The order counts: unwrap must build
  // the same salt, or it derives another key and the stanza does not open.
  std::vector<unsigned char> salt(u);
  salt.insert(salt.end(), identity.recipient().begin(), identity.recipient().end());
  std::array<unsigned char, 32> key{};
  age::hkdf_sha256(shared, salt, "age-encryption.org/v1/X25519", key);
  // The body holds the encrypted file key and the authentication tag after it, and the tag is what
  // lets unwrap tell a wrong key from the right one.
  std::vector<unsigned char> body(file_key.size() + crypto_aead_chacha20poly1305_IETF_ABYTES);
  const unsigned char nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES] = {};
  crypto_aead_chacha20poly1305_ietf_encrypt(body.data(), nullptr, file_key.data(), file_key.size(), nullptr, 0, nullptr,
                                            nonce, key.data());
  // The share travels as the stanza's one argument, in Base64 without padding.
  return {"X25519", {age::base64_raw(u)}, body};
}

// RFC 7748: an identity's recipient is X25519(scalar, 9), and it opens a
// stanza only with the shared secret X25519(scalar, u) of the vectors.
TEST(X25519, MatchesRfc7748Vectors) {
  const X25519Case cases[] = {
      {"section 5.2, first", "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"section 5.2, second: the top bit of u is ignored", "4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
       "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
       "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
      {"section 6.1, Alice with Bob's key", "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
      {"section 6.1, Bob with Alice's key", "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
  };
  age::FileKey file_key;
  randombytes_buf(file_key.data(), file_key.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scalar = hex(c.scalar);
    // The vectors' scalars go in as printed. X25519 itself clamps them, fixing certain bits before
    // use, so the caller must not do it first.
    const auto identity = age::X25519Identity::from_secret({reinterpret_cast<const char*>(scalar.data()), scalar.size()});
    ASSERT_TRUE(identity);
    age::FileKey opened;
    // The stanza is wrapped under the published secret while unwrap computes its own, so a match
    // means that the two agree.
    EXPECT_EQ(identity->unwrap(stanza_over(*identity, hex(c.u), hex(c.shared), file_key), opened),
              age::X25519Identity::Unwrap::Match);
    EXPECT_EQ(std::vector(opened.bytes.begin(), opened.bytes.end()),
              std::vector(file_key.bytes.begin(), file_key.bytes.end()));
    // A secret one bit away is no match.
    auto other = hex(c.shared);
    // One changed bit gives a wholly different derived key, and the tag check fails. The answer is
    // NoMatch, not Invalid, because the stanza is well formed and could belong to another
    // identity.
    other[0] ^= 1;
    EXPECT_EQ(identity->unwrap(stanza_over(*identity, hex(c.u), other, file_key), opened),
              age::X25519Identity::Unwrap::NoMatch);
  }

  // The two key pairs of the section 6.1 cases above: the recipient found for each secret is the u
  // that the other side used there.
  const std::pair<const char*, const char*> public_keys[] = {
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
  };
  for (const auto& [secret, recipient] : public_keys) {
    const auto scalar = hex(secret);
    const auto identity = age::X25519Identity::from_secret({reinterpret_cast<const char*>(scalar.data()), scalar.size()});
    ASSERT_TRUE(identity);
    EXPECT_EQ(std::vector(identity->recipient().begin(), identity->recipient().end()), hex(recipient)) << secret;
  }
}

// A share of small order gives the all-zero secret, which RFC 7748 says to
// refuse: the stanza is invalid whatever it was wrapped with.
TEST(X25519, RefusesSharesThatGiveTheZeroSecret) {
  const auto identity = age::X25519Identity::generate();
  age::FileKey file_key, opened;
  for (const char* u : {"0000000000000000000000000000000000000000000000000000000000000000",
                        "0100000000000000000000000000000000000000000000000000000000000000",
                        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"}) {
    // The stanza is wrapped under the very secret these shares produce, so its body would open if
    // that secret were accepted. Expecting Invalid shows that the share itself is refused before
    // the body can count.
    EXPECT_EQ(identity.unwrap(stanza_over(identity, hex(u), std::vector<unsigned char>(32, 0), file_key), opened),
              age::X25519Identity::Unwrap::Invalid)
        << u;
  }
}

}  // namespace
}  // namespace velmar::locked
