// Locked files against Debian's age tool, in both directions.
#include <gtest/gtest.h>

#include "age/age_cli.hpp"
#include "age/age_header.hpp"
#include "age/armor.hpp"
#include "locked/locked_codec.hpp"

namespace velmar::locked {
namespace {

using test::AgeCli;

// The multi-byte UTF-8 letters and the tab make a round trip fail if either side changes text by
// even one byte.
const std::string kMarkdown = "# Plans\n\nTea at *four*, ünïcödé and a tab\tend.\n";

TEST(AgeInterop, KeyTextsAgreeWithAgeKeygen) {
  AgeCli cli;
  const auto identity = age::X25519Identity::from_text(cli.identity_text());
  ASSERT_TRUE(identity.has_value());
  // Parsing and printing must give back the same characters, so a key we print stays one that
  // age-keygen could have written.
  EXPECT_EQ(identity->text().view(), cli.identity_text());
  EXPECT_EQ(age::recipient_text(identity->recipient()), cli.recipient_text());
  EXPECT_EQ(age::recipient_from_text(cli.recipient_text()), identity->recipient());

  // Our own identity reads back through age-keygen -y the same way.
  const auto ours = age::X25519Identity::generate();
  const auto parsed = age::X25519Identity::from_text(ours.text().view());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->recipient(), ours.recipient());
  // The key text in lower case is not the form age writes; neither is a recipient.
  std::string lower(ours.text().view());
  // The cast to unsigned char comes first because std::tolower is undefined for negative values
  // other than EOF, and char may be signed.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_FALSE(age::X25519Identity::from_text(lower).has_value());
  // A recipient is the public half. The identity parser has to refuse it, or a public key could be
  // taken for the secret one.
  EXPECT_FALSE(age::X25519Identity::from_text(age::recipient_text(ours.recipient())).has_value());
}

TEST(AgeInterop, AgeOpensWhatWeLock) {
  AgeCli cli;
  const auto identity = age::X25519Identity::from_text(cli.identity_text());
  ASSERT_TRUE(identity.has_value());
  // Empty, small, exactly one chunk, and more than one chunk.
  for (const std::string& text : {std::string(), kMarkdown, std::string(64 * 1024, 'x'), std::string(200'000, 'y')}) {
    // 64 * 1024 bytes fill one chunk to its edge, while 200'000 bytes make three full chunks
    // (196,608) and a fourth of 3,392. The empty text still has to produce a complete file.
    const auto locked = encrypt(*identity, text);
    ASSERT_TRUE(locked.ok());
    EXPECT_TRUE(locked->starts_with("-----BEGIN AGE ENCRYPTED FILE-----\n"));
    // The allowed set is the Base64 alphabet with its padding and newline, plus the dash and space
    // that the begin and end lines need. A carriage return would fail here.
    EXPECT_EQ(locked->find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n- "),
              std::string::npos)
        << "plain ASCII armour";
    EXPECT_EQ(cli.decrypt(*locked), text) << text.size();
  }
}

TEST(AgeInterop, WeOpenWhatAgeLocks) {
  AgeCli cli, other;
  const auto identity = age::X25519Identity::from_text(cli.identity_text());
  ASSERT_TRUE(identity.has_value());
  struct Case {
    const char* name;
    std::vector<std::string> recipients;
    bool armor;
  };
  // These cases vary the armour and the place of our stanza, so decrypt has to go past stanzas it
  // cannot unwrap instead of stopping at the first. They rely on separate AgeCli objects having
  // different keys.
  const Case cases[] = {
      {"armoured", {cli.recipient_text()}, true},
      {"binary", {cli.recipient_text()}, false},
      {"ours last of three", {other.recipient_text(), AgeCli().recipient_text(), cli.recipient_text()}, true},
      {"ours first of two, binary", {cli.recipient_text(), other.recipient_text()}, false},
  };
  for (const auto& c : cases) {
    // The last text is 196,613 bytes: three full chunks and a final one of 5 bytes.
    for (const std::string& text : {std::string(), kMarkdown, std::string(3 * 64 * 1024 + 5, 'z')}) {
      const auto sealed = cli.encrypt(text, c.recipients, c.armor);
      ASSERT_TRUE(sealed.has_value()) << c.name;
      const auto opened = decrypt(*identity, *sealed);
      ASSERT_TRUE(opened.ok()) << c.name << ": " << opened.error().text();
      EXPECT_EQ(opened->view(), text) << c.name;
    }
  }
}

TEST(AgeInterop, OnlyOtherRecipientsIsADifferentKey) {
  AgeCli cli, other;
  const auto identity = age::X25519Identity::from_text(cli.identity_text());
  ASSERT_TRUE(identity.has_value());
  const auto sealed = cli.encrypt(kMarkdown, {other.recipient_text(), AgeCli().recipient_text()}, true);
  ASSERT_TRUE(sealed.has_value());
  const auto opened = decrypt(*identity, *sealed);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message,
            "This file was locked with a different key. Import that computer's recovery key in Settings ▸ Privacy.");
  // And age agrees that the other identity opens it.
  EXPECT_EQ(other.decrypt(*sealed), kMarkdown);
}

TEST(AgeInterop, EachLockIsFreshAndReadsBack) {
  const auto identity = age::X25519Identity::generate();
  const auto first = encrypt(identity, kMarkdown);
  const auto second = encrypt(identity, kMarkdown);
  ASSERT_TRUE(first.ok() && second.ok());
  // Same key and same text must still give different files, since age draws a new file key,
  // ephemeral share and payload nonce for each one.
  EXPECT_NE(*first, *second);
  for (const auto* locked : {&*first, &*second}) {
    const auto opened = decrypt(identity, *locked);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->view(), kMarkdown);
  }
  // The recovery key text opens it with age too, and the file holds exactly
  // one stanza, an X25519 one.
  AgeCli cli;
  EXPECT_EQ(cli.decrypt_with(*first, identity.text().view()), kMarkdown);
  // The header parser reads the binary form, so the armour has to come off first, and `intact` is
  // checked before the bytes are used.
  const auto binary = age::dearmor(*first);
  ASSERT_TRUE(binary.intact);
  const auto header = age::parse_age_header({reinterpret_cast<const char*>(binary.binary.data()), binary.binary.size()});
  ASSERT_TRUE(header.has_value());
  // The count is asserted, not just expected, because the next line indexes the first stanza.
  ASSERT_EQ(header->stanzas.size(), 1u);
  EXPECT_EQ(header->stanzas[0].type, "X25519");
}

}  // namespace
}  // namespace velmar::locked
