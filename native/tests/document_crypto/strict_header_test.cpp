// The strict age header rule on headers written by hand: the version line,
// 1 to 102 stanzas under the stanza grammar, the 48-byte MAC line, all within
// the first 10,170 bytes. Only the form is judged here; the MAC itself is the
// decryption's to check.
#include <gtest/gtest.h>

#include <string>

#include "document_crypto/age_strict.hpp"

namespace velmar::document_crypto {
namespace {

const std::string kVersion = "age-encryption.org/v1\n";
const std::string kMac = "--- " + std::string(43, 'A') + "\n";
// A stanza of the X25519 shape: a 43-character argument and a 32-byte body.
const std::string kStanza = "-> X25519 " + std::string(43, 'B') + "\n" + std::string(42, 'C') + "A\n";

std::string stanzas(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += kStanza;
  return out;
}

// One stanza with an argument long enough that the whole header is `total`
// bytes: the version line, "-> x ", the argument, its line feed, an empty
// body line and the MAC line.
std::string header_of_size(std::size_t total) {
  const std::size_t fixed = kVersion.size() + 5 + 1 + 1 + kMac.size();
  return kVersion + "-> x " + std::string(total - fixed, 'a') + "\n\n" + kMac;
}

TEST(StrictAgeHeader, FormsAndLimits) {
  ASSERT_EQ(kVersion.size(), 22u);
  ASSERT_EQ(kMac.size(), 48u);
  ASSERT_EQ(header_of_size(10'170).size(), 10'170u);
  ASSERT_LE((kVersion + stanzas(103) + kMac).size(), 10'170u) << "103 stanzas fit the window: the count refuses them";
  struct Case {
    const char* what;
    std::string bytes;
    bool passes;
  };
  const Case cases[] = {
      {"one stanza", kVersion + kStanza + kMac, true},
      {"one stanza and a payload after the header", kVersion + kStanza + kMac + std::string(5000, '\xee'), true},
      {"102 stanzas", kVersion + stanzas(102) + kMac, true},
      {"103 stanzas", kVersion + stanzas(103) + kMac, false},
      {"no stanza", kVersion + kMac, false},
      {"a header of exactly 10,170 bytes", header_of_size(10'170), true},
      {"a header of 10,171 bytes", header_of_size(10'171), false},
      {"nothing", "", false},
      {"the version line cut", kVersion.substr(0, 21), false},
      {"the version line alone", kVersion, false},
      {"another version", "age-encryption.org/v2\n" + kStanza + kMac, false},
      {"armoured", "-----BEGIN AGE ENCRYPTED FILE-----\n", false},
      {"no MAC line", kVersion + kStanza, false},
      {"a MAC of 42 characters", kVersion + kStanza + "--- " + std::string(42, 'A') + "\n", false},
      {"a MAC of 44 characters", kVersion + kStanza + "--- " + std::string(44, 'A') + "\n", false},
      {"a MAC with leftover bits set", kVersion + kStanza + "--- " + std::string(42, 'A') + "B\n", false},
      {"a MAC line without its space", kVersion + kStanza + "---" + std::string(43, 'A') + "\n", false},
      {"a MAC line with two spaces", kVersion + kStanza + "---  " + std::string(43, 'A') + "\n", false},
      {"a MAC line ending in CR LF", kVersion + kStanza + "--- " + std::string(43, 'A') + "\r\n", false},
      {"the MAC line cut", kVersion + kStanza + kMac.substr(0, 47), false},
      {"an arrow without its space", kVersion + "->X25519 " + std::string(43, 'B') + "\n\n" + kMac, false},
      {"an arrow alone", kVersion + "->\n\n" + kMac, false},
      {"an arrow and a space alone", kVersion + "-> \n\n" + kMac, false},
      {"an empty argument", kVersion + "-> X25519  x\n\n" + kMac, false},
      {"a control byte in an argument", kVersion + "-> X25519 a\tb\n\n" + kMac, false},
      {"a line that is no stanza", kVersion + kStanza + "comment\n" + kMac, false},
      {"a body line of 65 characters", kVersion + "-> x\n" + std::string(65, 'C') + "\n" + kMac, false},
      {"a full body line without its closing line", kVersion + "-> x\n" + std::string(64, 'C') + "\n" + kMac, false},
      {"a full body line and its empty closing line", kVersion + "-> x\n" + std::string(64, 'C') + "\n\n" + kMac,
       true},
      {"a body that is not Base64", kVersion + "-> x\n" + std::string(42, 'C') + "=\n" + kMac, false},
      {"a stanza without its body line", kVersion + "-> x\n" + kMac, false},
  };
  for (const auto& c : cases) {
    const auto checked = require_strict_age_header(c.bytes);
    if (c.passes) {
      EXPECT_TRUE(checked.ok()) << c.what;
    } else {
      ASSERT_FALSE(checked.ok()) << c.what;
      EXPECT_EQ(checked.error(), CryptoFailure::DecryptionFailed) << c.what;
    }
  }
}

}  // namespace
}  // namespace velmar::document_crypto
