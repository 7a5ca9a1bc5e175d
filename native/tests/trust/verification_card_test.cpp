// Verification cards: the wire form written byte for byte as an independent
// writer (python3's json and base64 over python3-cryptography's key) writes
// it, and the strict reader's refusals in both its object and array forms.
#include "trust/verification_card.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/uuid_text.hpp"
#include "trust/ceremony_fixture.hpp"
#include "trust/python_peer.hpp"

namespace velmar::trust::card_test {
namespace {

using ceremony_fixture::card_of;
using ceremony_fixture::error_of;

constexpr ChatError kInvalid{ChatErrorKind::InvalidKey};
constexpr ChatError kLimit{ChatErrorKind::LimitReached};

// The identity point: with R the same and S = 0 it "verifies" any message
// under a lax verifier, so no card may carry it.
PublicKey forgery_key() {
  // The key's text form is a little-endian y coordinate, so a first byte of 1 followed by zeros
  // means y = 1. The forgery case in the decode test spells the same bytes in base64.
  PublicKey key{};
  key[0] = 1;
  return key;
}

std::string encoded(const VerificationCard& card) { return card.encode().value(); }

std::string key_text_of(const VerificationCard& card) {
  const std::string json = encoded(card);
  // The searched text is 7 characters long, so adding 7 lands on the key's first character. A
  // 32-byte key takes 43 base64 characters: 256 bits need 43 times 6 = 258.
  const auto at = json.find("\"key\":\"") + 7;
  return json.substr(at, 43);
}

std::string with_key(const VerificationCard& card, const std::string& key) {
  std::string json = encoded(card);
  // Takes out exactly 43 characters, but `key` may have any length, which is how the 42, 44 and
  // padded cases arise. It goes in unescaped, so it must hold no quote or backslash.
  return json.replace(json.find("\"key\":\"") + 7, 43, key);
}

std::string array_form(const VerificationCard& card) {
  return "[1,\"production\",\"" + uuid_text(card.company) + "\",\"" + uuid_text(card.user) + "\",\"" +
         uuid_text(card.device) + "\",\"" + key_text_of(card) + "\"]";
}

// `json` with white space before its last byte until it is `size` bytes long.
std::string padded_to(std::string json, std::size_t size) {
  // The blanks go before the closing brace or bracket, where JSON ignores them. `size` must not be
  // below the current length, or the unsigned subtraction wraps to a huge count.
  json.insert(json.size() - 1, size - json.size(), ' ');
  return json;
}

TEST(VerificationCard, EncodesAsAnIndependentWriterDoes) {
  // Python runs once for all cards: sys.argv[1:] holds the arguments added in the loop, and the
  // script prints one line for each. The compact separators drop the blanks json.dumps would
  // write.
  std::vector<std::string> args = {
      "-c",
      "import sys, json, base64\n"
      "from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey\n"
      "from cryptography.hazmat.primitives import serialization as s\n"
      "for arg in sys.argv[1:]:\n"
      "  company, user, device, seed = arg.split(',')\n"
      "  pk = Ed25519PrivateKey.from_private_bytes(bytes.fromhex(seed)).public_key()\n"
      "  raw = pk.public_bytes(s.Encoding.Raw, s.PublicFormat.Raw)\n"
      "  key = base64.urlsafe_b64encode(raw).rstrip(b'=').decode()\n"
      "  print(json.dumps({'version': 1, 'environment': 'production', 'company': company, 'user': user,\n"
      "                    'device': device, 'key': key}, separators=(',', ':')))\n"};
  std::vector<std::string> ours;
  for (unsigned n : {1u, 2u, 3u}) {
    const VerificationCard card = card_of(n);
    Seed seed;
    // Card n's key comes from a seed whose bytes all equal 40 + n, so 41 for card 1. With any
    // other seed Python would derive a different key.
    seed.fill(static_cast<std::uint8_t>(40 + n));
    args.push_back(uuid_text(card.company) + "," + uuid_text(card.user) + "," + uuid_text(card.device) + "," +
                   test::to_hex(seed));
    ours.push_back(encoded(card));
    EXPECT_EQ(VerificationCard::decode(ours.back()).value(), card);
    EXPECT_EQ(VerificationCard::decode(array_form(card)).value(), card);
  }
  const auto out = test::run_python(args);
  ASSERT_TRUE(out) << "python3 did not run";
  EXPECT_EQ(test::lines_of(*out), ours);
}

TEST(VerificationCard, TakesExactlyOneKilobyteInEitherForm) {
  const VerificationCard card = card_of(1);
  for (const std::string& form : {encoded(card), array_form(card)}) {
    SCOPED_TRACE(form);
    EXPECT_EQ(VerificationCard::decode(padded_to(form, kMaxCardBytes)).value(), card);
    // One blank more leaves the JSON well-formed, so the limit error can come from the size alone.
    EXPECT_EQ(error_of(VerificationCard::decode(padded_to(form, kMaxCardBytes + 1))), kLimit);
  }
}

TEST(VerificationCard, DecodeRefusesEveryOtherShape) {
  const VerificationCard card = card_of(1);
  const std::string json = encoded(card);
  const std::string key = key_text_of(card);
  // Changes the first occurrence only. When `from` is absent, find gives npos and replace throws
  // out_of_range, so a case that no longer fits the encoding can't pass unnoticed.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string out = json;
    return out.replace(out.find(from), from.size(), to);
  };
  // The last character holds two bits beyond the 32 bytes; setting one
  // decodes to the same bytes but is not the canonical text.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string stray_bits = key;
  // The last character carries 4 bits of the key and 2 spare ones, which are zero in canonical
  // text. Flipping the lowest gives the next letter, for example "A" (0) becomes "B" (1).
  stray_bits.back() = alphabet[alphabet.find(key.back()) ^ 1];
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Version 257 would read as 1 if it were cut to 8 bits before the comparison. The repeated key
  // has the same value both times, so a reader that keeps either one would accept it.
  const std::vector<Case> cases = {
      {"not JSON", "{\"version\":1"},
      {"a value after the object", json + " 1"},
      {"an extra key", replaced("{", "{\"extra\":0,")},
      {"a missing key", replaced("\"version\":1,", "")},
      {"a repeated key", replaced("{", "{\"version\":1,")},
      {"version 2", replaced("\"version\":1", "\"version\":2")},
      {"version 257", replaced("\"version\":1", "\"version\":257")},
      {"version as text", replaced("\"version\":1", "\"version\":\"1\"")},
      {"version as a float", replaced("\"version\":1", "\"version\":1.0")},
      {"an unknown environment", replaced("production", "Production")},
      {"a company that is not version 4", replaced(uuid_text(card.company), "1b4e28ba-2fa1-111d-8c5a-1b2c3d4e5f60")},
      {"a user that is not text", replaced("\"" + uuid_text(card.user) + "\"", "7")},
      {"a key with padding", with_key(card, key + "=")},
      {"a key of 42 characters", with_key(card, key.substr(0, 42))},
      {"a key of 44 characters", with_key(card, key + "A")},
      {"a key with \"+\"", with_key(card, "+" + key.substr(1))},
      {"a key with \"/\"", with_key(card, key.substr(0, 20) + "/" + key.substr(21))},
      {"a key with stray trailing bits", with_key(card, stray_bits)},
      {"the small-order forgery key", with_key(card, "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")},
      {"an array of five", "[1,\"production\",\"a\",\"b\",\"c\"]"},
      {"neither form", "\"card\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(VerificationCard::decode(c.bytes)), kInvalid);
  }
}

TEST(VerificationCard, ValidateAndEncodeRefuseBadIdsAndKeys) {
  const auto changed = [](auto change) {
    VerificationCard card = card_of(1);
    change(card);
    return card;
  };
  // In a UUID the high half of byte 6 is the version, so 0x11 means version 1. The top two bits of
  // byte 8 are the variant, and 0x11 makes them 00 where 10 is needed. Each row changes one field
  // of a good card, so each refusal has one cause.
  const std::vector<std::pair<const char*, VerificationCard>> cases = {
      {"the forgery key", changed([](VerificationCard& c) { c.key = forgery_key(); })},
      {"a key off the curve", changed([](VerificationCard& c) { c.key = PublicKey{2}; })},  // y = 2 has no x
      {"a company of version 1", changed([](VerificationCard& c) { c.company[6] = 0x11; })},
      {"a user of another variant", changed([](VerificationCard& c) { c.user[8] = 0x11; })},
      {"a nil device", changed([](VerificationCard& c) { c.device = {}; })},
  };
  for (const auto& [name, card] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of(card.validate()), kInvalid);
    EXPECT_EQ(error_of(card.encode()), kInvalid);
  }
}

TEST(VerificationCard, TheLocalCardComesFromTheIdentityOfTheScopesUser) {
  Seed seed;
  // Seed, user and device must be the ones behind card_of(1), or the equality below fails.
  seed.fill(41);
  const Uuid user = ceremony_fixture::kFirst;
  const Uuid device = fixture::uuid(0x70, 1);
  auto identity = DeviceIdentity::from_native_seed(user, device, seed).value();
  const auto scope = KeyScope::make(Environment::production, ceremony_fixture::kAccountId, user).value();
  // The identity was made from user, device and seed alone, so the card's environment and company
  // come from the scope.
  EXPECT_EQ(VerificationCard::from_native_identity(scope, identity).value(), card_of(1));
  const auto other = KeyScope::make(Environment::production, ceremony_fixture::kAccountId,
                                    ceremony_fixture::kSecond).value();
  EXPECT_EQ(error_of(VerificationCard::from_native_identity(other, identity)), kInvalid);
}

}  // namespace
}  // namespace velmar::trust::card_test
