// Document cards: signing, the strict reader of the bytes and of the text
// form, and python3-cryptography (OpenSSL) as the independent signer.
#include "document_crypto/document_card.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "document_crypto/devices.hpp"
#include "support/uuid_text.hpp"
#include "trust/python_peer.hpp"

namespace velmar::document_crypto {
namespace {

using test::random_v4;

// The length is given because the tag ends in a zero byte that is signed with it: 31 characters
// and the zero make 32. Built from the literal alone, the string would stop before the zero and
// the signatures would not match.
const std::string kTag("Velmar document card signing v1\0", 32);

std::string bytes_of(const CardBytes& card) { return std::string(as_chars(card)); }

// Signs the first 148 bytes again, so that a test reaches the field check
// and not only the signature.
void resign(std::string& card, const DocumentSecret& signer) {
  // The signature covers the tag and bytes 0 to 147; bytes 148 to 211 are the signature itself and
  // stay out of the input.
  const Signature signature = signer.sign(kTag + card.substr(0, 148));
  card.replace(148, 64, as_chars(signature));
}

// Keeps the raw seed next to the secret made from it, so that the Python test can sign with the
// same key.
struct Signer {
  std::array<unsigned char, 32> seed;
  DocumentSecret secret;
};

Signer signer(std::uint8_t environment = 1) {
  std::array<unsigned char, 32> seed;
  randombytes_buf(seed.data(), seed.size());
  auto secret = DocumentSecret::from_custodian(environment, random_v4(), random_v4(), random_v4(),
                                               age::X25519Identity::generate(), seed);
  return {seed, std::move(secret).value()};
}

// The identity point as the key and as R, S zero: a lax verifier takes it
// for a signature of anything.
std::string forged_card(const DocumentSecret& holder) {
  // Verification asks whether S·B equals R + h·A. With S zero and both R and A the identity, the
  // two sides are the identity whatever the hash h is, so no private key is needed and the message
  // does not matter.
  std::string card = bytes_of(holder.sign_document_card());
  // The identity point is encoded by its y coordinate, 1, least significant byte first: a one and
  // 31 zeros.
  std::string identity(32, '\0');
  identity[0] = 1;
  card.replace(116, 32, identity);
  // R takes bytes 148 to 179 and S bytes 180 to 211.
  card.replace(148, 64, identity + std::string(32, '\0'));
  return card;
}

TEST(DocumentCard, SignedCardsReadBackAsTheSignersKeys) {
  for (std::uint8_t environment : {0, 1}) {
    SCOPED_TRACE(int(environment));
    const auto s = signer(environment);
    const CardBytes bytes = s.secret.sign_document_card();
    const auto card = DocumentCard::decode(bytes_of(bytes));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->keys, s.secret.public_part());
    EXPECT_EQ(card->signed_bytes, bytes);

    const std::string text = card->wire();
    // The prefix has 20 characters; 212 bytes are 1696 bits, which at 6 bits a character need 283
    // without padding, and 20 + 283 = 303.
    EXPECT_EQ(text.size(), 303u);
    EXPECT_TRUE(text.starts_with("VelmarDocumentCard1:"));
    EXPECT_EQ(text.find_first_of("=+/"), std::string::npos);
    const auto read = DocumentCard::from_wire(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *card);
  }
}

TEST(DocumentCard, DisplayNamesEveryFieldAndEndsWithTheText) {
  const auto s = signer();
  const auto card = std::move(DocumentCard::decode(bytes_of(s.secret.sign_document_card()))).value();
  // The display ends without a line feed, so one is added to close the last line before splitting.
  const auto lines = velmar::test::lines_of(card.display() + "\n");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(card.display().ends_with("\nFull signed card: " + card.wire()));  // no final line feed
  EXPECT_EQ(lines[0], "Company: " + uuid_text(card.keys.company_id));
  EXPECT_EQ(lines[1], "User: " + uuid_text(card.keys.user_id));
  EXPECT_EQ(lines[2], "Physical device: " + uuid_text(card.keys.device_id));
  EXPECT_EQ(lines[3], "Age recipient: " + card.keys.recipient);
  // 43 characters are what 32 bytes take in unpadded Base64: 256 bits at 6 each, rounded up.
  ASSERT_EQ(lines[4].size(), std::string("Document signing key: ").size() + 43);
  EXPECT_TRUE(lines[4].starts_with("Document signing key: "));
  EXPECT_EQ(lines[5], "Full signed card: " + card.wire());
}

TEST(DocumentCard, EqualityFollowsKeysAndSignedBytes) {
  const auto s = signer();
  const std::string bytes = bytes_of(s.secret.sign_document_card());
  EXPECT_EQ(DocumentCard::decode(bytes).value(), DocumentCard::decode(bytes).value());

  // The same device with a new key pair: same environment and ids, another card.
  std::array<unsigned char, 32> seed;
  randombytes_buf(seed.data(), seed.size());
  const auto renewed = std::move(DocumentSecret::from_custodian(s.secret.environment(), s.secret.company_id(),
                                                                s.secret.user_id(), s.secret.device_id(),
                                                                age::X25519Identity::generate(), seed))
                           .value();
  const auto old_card = DocumentCard::decode(bytes).value();
  const auto new_card = DocumentCard::decode(bytes_of(renewed.sign_document_card())).value();
  // The device ids are shown to be equal first, so the inequality that follows has to come from
  // the keys and the signed bytes.
  EXPECT_EQ(new_card.keys.device_id, old_card.keys.device_id);
  EXPECT_NE(new_card, old_card);
}

// Each case changes one field of a good card; `resigned` signs it again so
// only the field's own check can refuse it.
struct Broken {
  const char* name;
  std::function<void(std::string&)> change;
  // False where the length, the key or the signature is itself what is broken. Signing again would
  // undo some of these: on a 211-byte card the 64-byte replacement at 148 would bring back the
  // full 212 bytes.
  bool resigned;
};

// The offsets in the cases follow the card's layout: magic at 0, version at 4, environment at 5,
// the company, user and device ids at 6, 22 and 38, the recipient at 54 to 115, the signing key at
// 116 and the signature at 148 to 211. Within an id, byte 6 carries the version and byte 8 the
// variant, hence sums such as 22 + 8.
TEST(DocumentCard, DecodeRefusesEveryBrokenField) {
  const auto s = signer();
  const auto other = signer();
  const Broken cases[] = {
      {"empty", [](std::string& c) { c.clear(); }, false},
      {"211 bytes", [](std::string& c) { c.pop_back(); }, false},
      {"213 bytes: trailing data", [](std::string& c) { c.push_back('\0'); }, false},
      {"magic", [](std::string& c) { c[3] = 'D'; }, true},
      {"version 0", [](std::string& c) { c[4] = 0; }, true},
      {"version 2", [](std::string& c) { c[4] = 2; }, true},
      {"environment 2", [](std::string& c) { c[5] = 2; }, true},
      {"environment 255", [](std::string& c) { c[5] = '\xff'; }, true},
      {"company id version 1", [](std::string& c) { c[6 + 6] = 0x10; }, true},
      {"user id variant", [](std::string& c) { c[22 + 8] = 0x40; }, true},
      {"device id version 5", [](std::string& c) { c[38 + 6] = 0x50; }, true},
      {"device id variant 0xC0", [](std::string& c) { c[38 + 8] = '\xc0'; }, true},
      {"recipient upper case",
       [](std::string& c) {
         // Bech32 text entirely in upper case is well formed and names the same key, so this is
         // refused for its spelling and not for a bad checksum.
         for (std::size_t i = 54; i < 116; ++i) c[i] = static_cast<char>(std::toupper(c[i]));
       },
       true},
      {"recipient not UTF-8", [](std::string& c) { c[100] = '\xff'; }, true},
      {"recipient checksum", [](std::string& c) { c[115] = c[115] == 'q' ? 'p' : 'q'; }, true},
      {"recipient of another scheme", [](std::string& c) { c[54] = 'b'; }, true},
      {"signing key not a point", [](std::string& c) { c.replace(116, 32, std::string("\x02") + std::string(31, '\0')); },
       false},
      {"signing key of small order", [](std::string& c) { c.replace(116, 32, std::string(32, '\0')); }, false},
      {"another device's signing key",
       [&](std::string& c) { c.replace(116, 32, as_chars(other.secret.public_part().signing_key)); }, false},
      {"signature by another device", [&](std::string& c) { resign(c, other.secret); }, false},
      {"signature S + L (non-canonical)",
       [](std::string& c) {
         // The group order L, least significant byte first. Adding it to S leaves S·B as it was,
         // so a verifier that does not insist on S below L would accept a second signature for the
         // same card.
         static const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                 0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                                 0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
         // Adds byte by byte from the low end of S at 180. For example 0xf0 + 0xed = 0x1dd stores
         // 0xdd and carries 1. S is below L, so the sum fits in the 32 bytes and the last carry is
         // zero.
         unsigned carry = 0;
         for (int i = 0; i < 32; ++i) {
           carry += static_cast<unsigned char>(c[180 + i]) + order[i];
           c[180 + i] = static_cast<char>(carry);
           carry >>= 8;
         }
       },
       false},
      {"signature zero", [](std::string& c) { c.replace(148, 64, std::string(64, '\0')); }, false},
  };
  const std::string good = bytes_of(s.secret.sign_document_card());
  // If the unchanged card did not decode, the refusals below would prove nothing.
  ASSERT_TRUE(DocumentCard::decode(good));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::string card = good;
    k.change(card);
    // Must come after the change, so that the new signature covers the changed bytes.
    if (k.resigned) resign(card, s.secret);
    const auto read = DocumentCard::decode(card);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), CardFailure::Invalid);
  }
}

// The lowest and the highest bit of each of the 212 bytes are tried. Bytes 0 to 147 are covered by
// the signature and the rest are the signature, so no byte is free to vary.
TEST(DocumentCard, AFlippedByteAnywhereIsRefused) {
  const auto s = signer();
  const std::string good = bytes_of(s.secret.sign_document_card());
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned char bit : {0x01, 0x80}) {
      std::string card = good;
      card[i] = static_cast<char>(card[i] ^ bit);
      const auto read = DocumentCard::decode(card);
      ASSERT_FALSE(read) << "byte " << i << " bit " << int(bit);
      EXPECT_EQ(read.error(), CardFailure::Invalid);
    }
  }
  // And in the text: every character replaced by its neighbour in the alphabet.
  const std::string text = DocumentCard::decode(good).value().wire();
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    // A character becomes 'A', or 'B' where it was 'A' already, so the text differs from the good
    // one at each position.
    changed[i] = changed[i] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(DocumentCard::from_wire(changed)) << "character " << i;
  }
}

TEST(DocumentCard, SmallOrderForgeryIsRefusedByDecodeAndValidate) {
  const auto s = signer();
  const std::string card = forged_card(s.secret);
  const auto read = DocumentCard::decode(card);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), CardFailure::Invalid);
  DocumentPublic keys = s.secret.public_part();
  // The first byte is 1 and the others are zero: the same identity point that the forged card
  // carries. Here it is refused as a key alone, with no signature to look at.
  keys.signing_key = {1};
  const auto valid = keys.validate();
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error(), CryptoFailure::InvalidKey);
}

// The one rule of the chat identities: a point not of small order. A key
// carrying a torsion component is such a point.
TEST(DocumentCard, SigningKeyRuleIsThePointNotOfSmallOrder) {
  DocumentPublic keys = signer().secret.public_part();
  const auto torsion = velmar::test::array_from_hex<32>("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a");
  SigningKey mixed;
  // Adding the torsion point to an ordinary key gives a point that is not of small order, and it
  // is accepted; the torsion point by itself is refused below. The call returns 0 only when both
  // inputs are valid points.
  ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), keys.signing_key.data(), torsion.data()), 0);
  keys.signing_key = mixed;
  EXPECT_TRUE(keys.validate());
  keys.signing_key = torsion;
  EXPECT_FALSE(keys.validate());
}

struct TextCase {
  const char* name;
  std::function<std::string(const std::string&)> text;  // from the good text
  CardFailure failure;
};

std::string encode_url(std::string_view bytes) {
  // The length from sodium includes the terminating zero, which is dropped again before returning:
  // 213 bytes give 284 characters and the zero, 285 in all.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.pop_back();
  return out;
}

// Two failures are told apart. Text means the string is not in the one accepted spelling; Invalid
// means it was read as Base64 but its bytes are no good card. The 210-byte case cuts 3 characters,
// leaving 280, which decode with no bits left over, so it gets as far as Invalid.
TEST(DocumentCard, TextFormIsReadStrictly) {
  const auto s = signer();
  const std::string bytes = bytes_of(s.secret.sign_document_card());
  const std::string good = DocumentCard::decode(bytes).value().wire();
  const std::string body = good.substr(20);
  // Kept in the order of the Base64 values, because the leftover-bits case uses a character's
  // position as its 6-bit value.
  const auto alphabet = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
  const TextCase cases[] = {
      {"empty", [](const std::string&) { return std::string(); }, CardFailure::Text},
      {"no prefix", [&](const std::string&) { return body; }, CardFailure::Text},
      {"prefix in lower case", [&](const std::string&) { return "velmarDocumentCard1:" + body; }, CardFailure::Text},
      {"another version", [&](const std::string&) { return "VelmarDocumentCard2:" + body; }, CardFailure::Text},
      {"space after the prefix", [&](const std::string&) { return "VelmarDocumentCard1: " + body; },
       CardFailure::Text},
      {"padded", [](const std::string& t) { return t + "="; }, CardFailure::Text},
      {"line feed after", [](const std::string& t) { return t + "\n"; }, CardFailure::Text},
      {"standard alphabet '+'", [](const std::string& t) { return t.substr(0, 20) + "+" + t.substr(21); },
       CardFailure::Text},
      {"standard alphabet '/'", [](const std::string& t) { return t.substr(0, 20) + "/" + t.substr(21); },
       CardFailure::Text},
      {"leftover bits set",
       [&](const std::string& t) {
         // 212 bytes leave 2 bits in the last character: they must be zero.
         const std::size_t at = alphabet.find(t.back());
         // 283 characters carry 1698 bits, 2 more than the card. In good text those are zero, so
         // the last position is a multiple of 4, at most 60, and the next one exists and sets only
         // a leftover bit. A lax reader would get the same 212 bytes from it.
         return t.substr(0, t.size() - 1) + alphabet[at + 1];
       },
       CardFailure::Text},
      {"prefix alone", [](const std::string&) { return std::string("VelmarDocumentCard1:"); }, CardFailure::Invalid},
      {"210 bytes", [](const std::string& t) { return t.substr(0, t.size() - 3); }, CardFailure::Invalid},
      {"213 bytes: trailing data",
       [&](const std::string&) { return "VelmarDocumentCard1:" + encode_url(bytes + std::string(1, '\0')); },
       CardFailure::Invalid},
      {"a whole card more", [&](const std::string&) { return "VelmarDocumentCard1:" + encode_url(bytes + bytes); },
       CardFailure::Invalid},
      {"forged card",
       [&](const std::string&) { return "VelmarDocumentCard1:" + encode_url(forged_card(s.secret)); },
       CardFailure::Invalid},
  };
  ASSERT_TRUE(DocumentCard::from_wire(good));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto read = DocumentCard::from_wire(k.text(good));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), k.failure);
  }
}

// OpenSSL signs the card input with the same seed to the same bytes, reads
// the text form with Python's own Base64, and accepts the forgery that the
// card reader refuses (so the fixture really is one).
TEST(DocumentCard, SignatureAndTextMatchPythonCryptography) {
  const auto s = signer();
  const CardBytes bytes = s.secret.sign_document_card();
  const std::string card = bytes_of(bytes);
  const std::string text = DocumentCard::decode(card).value().wire();
  // Ed25519 signing is deterministic, so another implementation must produce the same 64 bytes
  // from the same seed and input. The script takes four arguments: the seed, the tag with the
  // first 148 bytes, the text and the forged card. It pads the 283 characters with one '=' for
  // Python, and checks the forgery over the tag, the first 64 hex digits of the second argument,
  // followed by the forged card's own 148 bytes.
  const auto out = velmar::test::run_python(
      {"-c",
       "import sys, base64\n"
       "from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey\n"
       "seed, signed, text, forged = sys.argv[1:]\n"
       "key = Ed25519PrivateKey.from_private_bytes(bytes.fromhex(seed))\n"
       "print(key.sign(bytes.fromhex(signed)).hex())\n"
       "print(base64.urlsafe_b64decode(text[20:] + '=' * (-len(text[20:]) % 4)).hex())\n"
       "f = bytes.fromhex(forged)\n"
       "try:\n"
       "  Ed25519PublicKey.from_public_bytes(f[116:148]).verify(f[148:], bytes.fromhex(signed[:64]) + f[:148])\n"
       "  print('accepted')\n"
       "except Exception:\n"
       "  print('refused')\n",
       velmar::test::to_hex(s.seed), velmar::test::to_hex(kTag + card.substr(0, 148)), text, velmar::test::to_hex(forged_card(s.secret))});
  // When Python cannot run, the test fails; it is not skipped.
  ASSERT_TRUE(out) << "python3-cryptography did not run";
  const auto lines = velmar::test::lines_of(*out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], velmar::test::to_hex(card.substr(148)));
  EXPECT_EQ(lines[1], velmar::test::to_hex(card));
  EXPECT_EQ(lines[2], "accepted");
}

}  // namespace
}  // namespace velmar::document_crypto
