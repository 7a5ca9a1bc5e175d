// Packages against Debian's age tool: what we seal opens with `age -d` for
// every device and for the recovery identity, and what age writes in forms
// a package never takes is refused by the strict header rule.
#include <gtest/gtest.h>

#include "age/age_cli.hpp"
#include "document_crypto/age_strict.hpp"
#include "document_crypto/devices.hpp"
#include "support/file_bytes.hpp"
#include "test_paths.hpp"

namespace velmar::document_crypto {
namespace {

using test::Company;

std::string text_of(const age::X25519Identity& identity) { return std::string(identity.text().view()); }

// Sealed to 100 devices and the recovery recipient: `age -d -i` opens the
// ciphertext with each of the 101 identities (all of them, not a sample), and
// the plaintext is our filled envelope of the content.
TEST(AgePeer, EveryDeviceAndTheRecoveryOpenAPackageWithAge) {
  const Company company(100);
  const Context context = company.context();
  const std::string content = "# Shared with the whole company\n";
  const std::string package = company.seal(context, content).value();
  const std::string ciphertext(verify(package, context, company.writer().public_part()).value());

  velmar::test::AgeCli cli;
  std::vector<const age::X25519Identity*> identities = {&company.recovery};
  for (const auto& d : company.devices) identities.push_back(&d.identity());
  ASSERT_EQ(identities.size(), 101u);
  std::size_t opened = 0;
  for (const auto* identity : identities) {
    const auto plaintext = cli.decrypt_with(ciphertext, text_of(*identity));
    ASSERT_TRUE(plaintext.has_value()) << "age refused identity " << opened;
    EXPECT_EQ(plaintext->size() % 4096, 0u);
    const auto envelope = InnerEnvelope::decode_padded(*plaintext);
    ASSERT_TRUE(envelope.ok());
    EXPECT_EQ(envelope->content(), content);
    ++opened;
  }
  EXPECT_EQ(opened, 101u);
  EXPECT_FALSE(cli.decrypt(ciphertext).has_value()) << "an identity that is no recipient";
}

// age -r …: 102 recipients is the most a package may carry, 103 is refused
// before any key work, also inside a package its writer signed.
TEST(AgePeer, StanzaCountFromAgeItself) {
  const Company company(2);
  std::vector<age::X25519Identity> extra;
  std::vector<std::string> texts = {age::recipient_text(company.devices[1].identity().recipient())};
  while (texts.size() < 103) {
    extra.push_back(age::X25519Identity::generate());
    texts.push_back(age::recipient_text(extra.back().recipient()));
  }
  velmar::test::AgeCli cli;
  const auto with_102 = cli.encrypt("payload", {texts.begin(), texts.begin() + 102}, false);
  const auto with_103 = cli.encrypt("payload", texts, false);
  ASSERT_TRUE(with_102 && with_103);
  EXPECT_TRUE(require_strict_age_header(*with_102).ok());
  EXPECT_EQ(require_strict_age_header(*with_103).error(), CryptoFailure::DecryptionFailed);
  EXPECT_EQ(company.devices[1].open_mailbox(*with_102, 1024).value().view(), "payload");
  EXPECT_EQ(company.devices[1].open_mailbox(*with_103, 1024).error(), CryptoFailure::DecryptionFailed);
}

// Files in forms a package never takes, each written by age: armoured, for
// a passphrase (binary, kept as a fixture since age asks for the passphrase
// on a terminal), and with 103 stanzas; each as a writer-signed package too.
TEST(AgePeer, ForeignFormsAreRefused) {
  const Company company(2);
  const auto& reader = company.devices[1];
  const std::string reader_text = age::recipient_text(reader.identity().recipient());
  std::vector<std::string> many = {reader_text};
  while (many.size() < 103) many.push_back(age::recipient_text(age::X25519Identity::generate().recipient()));
  velmar::test::AgeCli cli;
  const auto armoured = cli.encrypt("payload", {reader_text}, true);
  const auto binary = cli.encrypt("payload", {reader_text}, false);
  const auto crowded = cli.encrypt("payload", many, false);
  ASSERT_TRUE(armoured && binary && crowded);
  const std::string passphrase =
      velmar::test::read_file(std::string(velmar::test::source_dir()) + "/tests/document_crypto/fixtures/passphrase.age");
  ASSERT_TRUE(passphrase.starts_with("age-encryption.org/v1\n-> scrypt "));

  EXPECT_TRUE(reader.open_mailbox(*binary, 1024).ok()) << "the binary form of the same file opens";
  const Context context = company.context();
  const DocumentPublic writer = company.writer().public_part();
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {{"armoured", *armoured}, {"passphrase", passphrase}, {"103 stanzas", *crowded}};
  for (const auto& c : cases) {
    EXPECT_EQ(reader.open_mailbox(c.file, 1024).error(), CryptoFailure::DecryptionFailed) << c.what;
    // Signed by the writer over exactly this ciphertext, so only the age
    // layer is left to refuse it.
    const std::string package = test::signed_package(context, c.file, company.writer());
    EXPECT_EQ(open(package, context, writer, reader, reader.user_id()).error(), CryptoFailure::DecryptionFailed)
        << c.what;
  }
}

// age writes the plaintext of an envelope; we open what age sealed to one of
// our devices, so the age layer reads the reference tool's files too.
TEST(AgePeer, OurDeviceOpensWhatAgeSealed) {
  const Company company(1);
  const auto& me = company.writer();
  velmar::test::AgeCli cli;
  const auto file = cli.encrypt(std::string(70'000, 'e'), {me.public_part().recipient, cli.recipient_text()}, false);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(me.open_mailbox(*file, 70'000).value().size(), 70'000u);
  EXPECT_EQ(me.open_mailbox(*file, 69'999).error(), CryptoFailure::TooLarge);
}

}  // namespace
}  // namespace velmar::document_crypto
