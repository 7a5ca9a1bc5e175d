// The 286-byte document key record: what is written reads back to the same
// keys, and each damaged or foreign record is refused even with its
// checksum made right again.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "devices.hpp"
#include "document_crypto/document_key_record.hpp"

namespace velmar::document_crypto {
namespace {

using test::random_v4;

// Copies the encoded record into a string of its own, which the cases can cut and alter.
std::string written(const DocumentKeyScope& scope, const age::X25519Identity& identity,
                    const std::array<unsigned char, 32>& seed) {
  auto record = encode_key_record(scope, identity, std::span<const unsigned char, 32>(seed)).value();
  return std::string(as_chars(record->bytes));
}

// The checksum covers the first 254 bytes and fills the last 32, 286 together. With it made right
// again, a refusal has to come from a check of the contents.
std::string resummed(std::string record) {
  const Digest sum = key_record_checksum(std::span(reinterpret_cast<const unsigned char*>(record.data()), 254));
  return record.replace(254, 32, as_chars(sum));
}

TEST(DocumentKeyRecord, WrittenKeysReadBackAndForeignOrDamagedRecordsAreRefused) {
  const Uuid company = random_v4(), user = random_v4(), device = random_v4();
  const auto scope = DocumentKeyScope::make(kProduction, company, user, device).value();
  const auto identity = age::X25519Identity::generate();
  std::array<unsigned char, 32> seed;
  randombytes_buf(seed.data(), seed.size());
  const std::string record = written(scope, identity, seed);
  ASSERT_EQ(record.size(), 286u);
  EXPECT_EQ(record.substr(0, 5), std::string_view("VLDK\x01", 5));

  const DocumentSecret keys = decode_key_record(scope, record).value();
  // The recipient is derived from the private identity, so equal text shows that the identity came
  // back unchanged.
  EXPECT_EQ(keys.public_part().recipient, age::recipient_text(identity.recipient()));
  EXPECT_EQ(keys.device_id(), device);

  struct Case {
    const char* name;
    // Foreign cases return the good record and vary only the scope it is read under; damaged ones
    // keep the scope and vary the bytes.
    std::function<std::string()> bytes;
    DocumentKeyScope scope;
  };
  auto other = [&](std::uint8_t env, Uuid c, Uuid u, Uuid d) { return DocumentKeyScope::make(env, c, u, d).value(); };
  const std::vector<Case> cases = {
      {"285 bytes", [&] { return record.substr(0, 285); }, scope},
      {"287 bytes", [&] { return record + '\0'; }, scope},
      {"a wrong checksum", [&] { auto r = record; r[285] ^= 1; return r; }, scope},
      {"another environment", [&] { return record; }, other(kStaging, company, user, device)},
      {"another company", [&] { return record; }, other(kProduction, random_v4(), user, device)},
      {"another user", [&] { return record; }, other(kProduction, company, random_v4(), device)},
      {"another device", [&] { return record; }, other(kProduction, company, user, random_v4())},
      {"a changed seed", [&] { auto r = record; r[230] ^= 1; return resummed(r); }, scope},
      {"the identity in lower case",
       [&] {
         auto r = record;
         // The identity fills bytes 54 to 127, 74 characters. Lower case is also valid Bech32 for
         // the same key, so it is the exact spelling that is refused. The next case puts a
         // well-formed recipient of a different identity into bytes 128 to 189.
         for (std::size_t i = 54; i < 128; ++i) r[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(r[i])));
         return resummed(r);
       },
       scope},
      {"another recipient",
       [&] { return resummed(record.substr(0, 128) + age::recipient_text(age::X25519Identity::generate().recipient()) +
                             record.substr(190)); },
       scope},
  };
  for (const auto& c : cases) {
    const auto answer = decode_key_record(c.scope, c.bytes());
    ASSERT_FALSE(answer) << c.name;
    // All cases give the same failure, so a caller cannot learn from it which check refused.
    EXPECT_EQ(answer.error(), DocumentKeyFailure::Invalid) << c.name;
  }
}

TEST(DocumentKeyRecord, ScopesTakeOnlyVersionFourIds) {
  Uuid v1 = random_v4();
  // Keeps the low half of the byte and sets the version to 1, leaving the variant good, so that
  // only the version is wrong.
  v1[6] = (v1[6] & 0x0F) | 0x10;
  Uuid bad_variant = random_v4();
  // The top two bits become 11 where a version-4 id here has 10; the version stays good.
  bad_variant[8] = 0xC0;
  for (const Uuid& id : {v1, bad_variant}) {
    EXPECT_FALSE(DocumentKeyScope::make(kProduction, random_v4(), random_v4(), id));
    EXPECT_FALSE(DocumentKeyScope::make(kProduction, id, random_v4(), random_v4()));
  }
  const auto scope = DocumentKeyScope::make(kProduction, random_v4(), random_v4(), random_v4()).value();
  EXPECT_TRUE(document_key_account(scope).starts_with("company-document-device-v1-production-"));
  // Each of the three ids adds a hyphen and 36 characters, 37 together.
  EXPECT_EQ(document_key_account(scope).size(), std::string("company-document-device-v1-production").size() + 3 * 37);
}

}  // namespace
}  // namespace velmar::document_crypto
