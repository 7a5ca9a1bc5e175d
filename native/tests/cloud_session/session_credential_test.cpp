// The stored credential record: every rule of the eight keys as a table of
// one-key changes to a valid record, the size limit at its edge, and the
// binding comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud_session/credential_record.hpp"
#include "cloud_session/session_credential.hpp"
#include "support/json.hpp"

namespace velmar::cloud_session {
namespace {

using test::credential_record;
using test::kBindingSecret;

// Tests build a valid record as JSON, change it, and pass its serialized text to the real decoder
// through this helper, or edit the text directly where a JSON object could not hold the fault. The
// decoder either returns a credential or refuses, and the tables show that a single broken rule is
// enough. The last test takes decoded credentials further and compares them with a binding made
// from the same fields.
Result<NativeSessionCredential, NativeError> decode(const Json& j, Environment env = Environment::Production) {
  return NativeSessionCredential::decode(j.dump(), env);
}

TEST(SessionCredential, AValidRecordDecodesWithEveryField) {
  auto c = decode(credential_record());
  ASSERT_TRUE(c.ok()) << c.error().text();
  EXPECT_EQ(c->userId, "0b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4");
  EXPECT_EQ(c->issuer, "https://auth.example.com/");
  EXPECT_EQ(c->refreshToken->view(), "rt.abc-DEF_123");
  EXPECT_EQ(c->bindingSecret->view(), kBindingSecret);
  EXPECT_EQ(c->environment, Environment::Production);
}

// One row names a key and the value to put there. The remove flag comes last with a default, so
// rows that replace a value can leave it out.
struct Change {
  const char* name;
  const char* key;
  Json value;  // null with remove: the key is taken out
  bool passes;
  bool remove = false;
};

// The rows change one key each, so a refusal can be traced to that key's rule. Limits come in
// pairs where both sides matter, such as a subject of 256 bytes that passes and one of 257 that
// does not.
TEST(SessionCredential, EachRuleOfTheRecord) {
  // An issuer must already be in the form a URL parser would print: 0x7f.1 is refused since it
  // prints as 127.0.0.1. Version 1.0 fails because the number must be written as an integer. In
  // base64url, 32 bytes take 43 characters, and the last one carries 4 bits of data and 2 spare
  // bits that must be zero: '8' is 60, binary 111100, and passes, while '9' is 61, binary 111101,
  // and does not. The literal with U+0085 is split because "b" would otherwise be read as part of
  // the hex escape.
  const std::vector<Change> cases = {
      {"version 2", "version", 2, false},
      {"version 256", "version", 256, false},
      {"version as text", "version", "1", false},
      {"version 1.0", "version", 1.0, false},
      {"staging when production is expected", "environment", "staging", false},
      {"unknown environment", "environment", "prod", false},
      {"upper-case user id", "userId", "0B6F2C1E-3D4A-4B5C-8D6E-7F8091A2B3C4", false},
      {"user id without 4 at 14", "userId", "0b6f2c1e-3d4a-5b5c-8d6e-7f8091a2b3c4", false},
      {"user id with c at 19", "userId", "0b6f2c1e-3d4a-4b5c-cd6e-7f8091a2b3c4", false},
      {"installation id of 35 bytes", "installationId", "1c7a3d2f-4e5b-4c6d-9e7f-8091a2b3c4d", false},
      {"issuer with a path of its own", "issuer", "https://auth.example.com/v1", false},
      {"issuer without the final slash", "issuer", "https://auth.example.com", false},
      {"issuer with an upper-case host", "issuer", "https://Auth.example.com/", false},
      {"issuer with port 443 written out", "issuer", "https://auth.example.com:443/", false},
      {"issuer with another port", "issuer", "https://auth.example.com:8443/", false},
      {"issuer with user information", "issuer", "https://me@auth.example.com/", false},
      {"issuer with a query", "issuer", "https://auth.example.com/?a=1", false},
      {"issuer with a fragment", "issuer", "https://auth.example.com/#a", false},
      {"issuer over http", "issuer", "http://auth.example.com/", false},
      {"issuer as a hexadecimal IPv4 address", "issuer", "https://0x7f.1/", false},
      {"issuer as a dotted IPv4 address", "issuer", "https://127.0.0.1/", true},
      {"issuer as a compressed IPv6 address", "issuer", "https://[::1]/", true},
      {"issuer as an uncompressed IPv6 address", "issuer", "https://[0:0:0:0:0:0:0:1]/", false},
      {"subject of 256 bytes", "subject", std::string(256, 's'), true},
      {"subject of 257 bytes", "subject", std::string(257, 's'), false},
      {"empty subject", "subject", "", false},
      {"subject with a tab", "subject", "a\tb", false},
      {"subject with U+0085", "subject", "a\xC2\x85" "b", false},
      {"subject with DEL", "subject", "a\x7F", false},
      {"non-ASCII subject", "subject", "J\xC3\xBCrgen \xE2\x9C\x93", true},
      {"refresh token of 3072 bytes", "refreshToken", std::string(3072, 't'), true},
      {"refresh token of 3073 bytes", "refreshToken", std::string(3073, 't'), false},
      {"empty refresh token", "refreshToken", "", false},
      {"refresh token with a space", "refreshToken", "a b", false},
      {"binding secret with padding", "bindingSecret", kBindingSecret + "=", false},
      {"binding secret in the standard alphabet", "bindingSecret", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh+", false},
      {"binding secret of 44 characters", "bindingSecret", kBindingSecret + "A", false},
      {"binding secret with non-zero trailing bits", "bindingSecret", "AALSLaSXIbhLJXfBDJ7HSrPFQyFSDZQAUYtwAsjfRb7", false},
      {"binding secret of 31 bytes", "bindingSecret", "AAOZOkFBMzfKZZdNMG2GVpDILoCIAWHOJVkeMnafVg", false},
      {"a missing key", "subject", nullptr, false, true},
      {"a ninth key", "extra", "x", false},
  };
  for (const auto& c : cases) {
    // A fresh record for each row keeps one row's change out of the next.
    Json j = credential_record();
    // Assigning to a key that is absent adds it, which is how the row with a ninth key works.
    // Taking a key out needs its own branch, because assigning null would leave the key in place.
    if (c.remove)
      j.erase(c.key);
    else
      j[c.key] = c.value;
    auto decoded = decode(j);
    EXPECT_EQ(decoded.ok(), c.passes) << c.name;
    if (!decoded.ok()) {
      // All refusals share one code and one message, so the caller is told to sign in again and
      // not which rule failed.
      EXPECT_EQ(decoded.error().code, NativeError::Code::CloudUnauthenticated) << c.name;
      EXPECT_EQ(decoded.error().message, "Sign in to Velmar Cloud again.") << c.name;
    }
  }
}

// Hosts the URL rules take as they are written and hosts they refuse or
// rewrite; each answer was checked against an independent URL parser.
TEST(SessionCredential, IssuerHostsAreCanonicalByTheUrlRules) {
  const struct {
    std::string issuer;
    bool canonical;
  } cases[] = {
      {"https://auth.example.com/", true},
      {"https://x/", true},
      {"https://auth..example.com/", true},   // empty labels are kept
      {"https://example.com./", true},        // so is a final dot
      {"https://a_b.example/", true},
      {"https://a!b.example/", true},
      {"https://a-.example/", true},
      {"https://ab--cd.example/", true},
      {"https://" + std::string(64, 'a') + ".example/", true},  // no length rule
      {"https://xn--nxasmq6b.example/", true},
      {"https://a.0x1g/", true},              // not a number, so a name
      {"https://xn--a.example/", false},      // not valid Punycode
      {"https://a|b/", false},
      {"https://a^b/", false},
      {"https://a%b/", false},
      {"https://a%41.example/", false},       // decoded to "aa.example"
      {"https://caf\xc3\xa9.example/", false},  // written as Punycode
      {"https://1.2.3.4./", false},           // printed without the dot
      {"https://1.2.3/", false},              // printed as 1.2.0.3
      {"https://a.b.1./", false},             // ends in a number, not an address
      {"https://a.09/", false},
  };
  for (const auto& c : cases) {
    Json j = credential_record();
    j["issuer"] = c.issuer;
    EXPECT_EQ(decode(j).ok(), c.canonical) << c.issuer;
  }
}

TEST(SessionCredential, RepeatedKeysAndTrailingTextAreUnreadable) {
  std::string text = credential_record().dump();
  // The second "subject" goes in just before the closing brace. It is added to the text because a
  // JSON object would overwrite the first value and leave nothing repeated.
  text.insert(text.size() - 1, R"(,"subject":"other")");
  EXPECT_FALSE(NativeSessionCredential::decode(text, Environment::Production).ok());
  // White space after the record is allowed, but a second JSON value is not, even an empty object.
  EXPECT_TRUE(NativeSessionCredential::decode(credential_record().dump() + " \n\t", Environment::Production).ok());
  EXPECT_FALSE(NativeSessionCredential::decode(credential_record().dump() + " {}", Environment::Production).ok());
  EXPECT_FALSE(NativeSessionCredential::decode("", Environment::Production).ok());
}

TEST(SessionCredential, TheSizeLimitIsCheckedAtItsEdge) {
  const std::string base = credential_record().dump();
  std::string at_limit = base;
  // The padding is spaces before the closing brace, where JSON ignores them, so the record changes
  // in length and not in meaning. The subtraction is unsigned and relies on the base record being
  // shorter than the limit.
  at_limit.insert(at_limit.size() - 1, std::string(kMaxCredentialRecordBytes - base.size(), ' '));
  ASSERT_EQ(at_limit.size(), kMaxCredentialRecordBytes);
  EXPECT_TRUE(NativeSessionCredential::decode(at_limit, Environment::Production).ok());
  // One more space after the brace is harmless to the parser, so the refusal can come from the
  // size alone.
  EXPECT_FALSE(NativeSessionCredential::decode(at_limit + " ", Environment::Production).ok());
}

// The environment in the record must equal the one the caller expects. The same staging text
// decodes for one and is refused for the other.
TEST(SessionCredential, AStagingRecordReadsOnlyWhereStagingIsExpected) {
  Json j = credential_record();
  j["environment"] = "staging";
  EXPECT_TRUE(decode(j, Environment::Staging).ok());
  EXPECT_FALSE(decode(j, Environment::Production).ok());
}

TEST(VerifiedBindingTest, MatchesOnIdentityAndSecretButNotEnvironment) {
  auto credential = decode(credential_record());
  ASSERT_TRUE(credential.ok());
  const auto binding_of = [](const NativeSessionCredential& c) {
    // The fields are filled by position, and the first four are all text, so a changed order in
    // the struct could compile and still mix them up.
    return VerifiedBinding{c.userId, c.installationId, c.issuer, c.subject, c.bindingSecret};
  };
  VerifiedBinding same = binding_of(*credential);
  EXPECT_TRUE(same.matches(*credential));

  Json staging = credential_record();
  staging["environment"] = "staging";
  auto other_env = decode(staging, Environment::Staging);
  ASSERT_TRUE(other_env.ok());
  // The binding was made from the production record, and the staging one differs in nothing but
  // its environment, which the comparison leaves out.
  EXPECT_TRUE(same.matches(*other_env));

  VerifiedBinding last_byte = same;
  std::string secret(kBindingSecret);
  // The secret keeps its length and differs in its final character, '8' against 'g', so a
  // comparison that stopped early would wrongly match.
  secret.back() = 'g';
  last_byte.bindingSecret = make_secret_text(secret);
  EXPECT_FALSE(last_byte.matches(*credential));

  VerifiedBinding shorter = same;
  // This is the true secret without its last character. A comparison over the shorter length would
  // accept it as a prefix.
  shorter.bindingSecret = make_secret_text(kBindingSecret.substr(0, 42));
  EXPECT_FALSE(shorter.matches(*credential));

  // Here the secret is right and one identity field is wrong. Both must agree, so a correct secret
  // does not make up for another subject.
  VerifiedBinding other_subject = same;
  other_subject.subject = "user-43";
  EXPECT_FALSE(other_subject.matches(*credential));
}

}  // namespace
}  // namespace velmar::cloud_session
