// Sealing, verifying and opening document packages with our own codec on
// both sides: the refusals of seal, the rebuilt-context rule, and a flipped
// byte anywhere in the package.
#include <gtest/gtest.h>

#include "age/age_header.hpp"
#include "cbor/decoder.hpp"
#include "cbor/encoder.hpp"
#include "document_crypto/age_strict.hpp"
#include "document_crypto/devices.hpp"

namespace velmar::document_crypto {
namespace {

using test::Company;
using test::random_v4;

// An ok result is reported by the expectation and then mapped to Malformed, because error() has
// nothing to give on a success. A test that awaits Malformed still fails in that case, through the
// EXPECT_FALSE.
template <class T>
CryptoFailure failure_of(const Result<T, CryptoFailure>& r) {
  EXPECT_FALSE(r.ok());
  return r.ok() ? CryptoFailure::Malformed : r.error();
}

TEST(Package, OpensOnEveryRecipientAndNoOtherDevice) {
  const Company company(5);
  const Context context = company.context();
  const auto package = company.seal(context, "# Shared\n").value();
  const DocumentPublic writer = company.writer().public_part();
  for (const auto& d : company.devices) {
    // Each device opens the same package with its own user id, the writer included, so one seal
    // serves the whole list.
    const auto opened = open(package, context, writer, d, d.user_id());
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->content(), "# Shared\n");
    EXPECT_EQ(opened->name(), "notes.md");
    EXPECT_EQ(opened->document_id(), context.document_id);
  }
  // The outsider shares the company id and acts for its own user, so nothing but its missing
  // stanza stands in the way, and the answer is DecryptionFailed. A wrong user id on a real
  // recipient is told apart from that as InvalidKey.
  const auto outsider = test::device(company.id, random_v4());
  EXPECT_EQ(failure_of(open(package, context, writer, outsider, outsider.user_id())), CryptoFailure::DecryptionFailed);
  const auto& reader = company.devices[1];
  EXPECT_EQ(failure_of(open(package, context, writer, reader, random_v4())), CryptoFailure::InvalidKey)
      << "the right device acting for another user";

  // package_header is given neither a key nor an expected context, so these three values come from
  // the package's own bytes alone.
  const auto header = package_header(package).value();
  EXPECT_EQ(header.document_id, context.document_id);
  EXPECT_EQ(header.transfer_id, context.transfer_id);
  EXPECT_EQ(header.expires_ms, context.expires_ms);
}

// The recovery recipient's stanza comes first, then one per device in the
// order the recipients were given.
TEST(Package, StanzasFollowTheRecoveryThenTheListOrder) {
  const Company company(4);
  const Context context = company.context();
  const std::string package = company.seal(context, "order").value();
  // verify hands back a view, not a string, so the package is kept in a named local that outlives
  // the use of ciphertext.
  const std::string_view ciphertext = verify(package, context, company.writer().public_part()).value();
  const auto header = age::parse_age_header(ciphertext);
  ASSERT_TRUE(header.has_value());
  std::vector<const age::X25519Identity*> expected = {&company.recovery};
  for (const auto& d : company.devices) expected.push_back(&d.identity());
  ASSERT_EQ(header->stanzas.size(), expected.size());
  // Each identity is tried on each stanza, not just on its own. Two swapped stanzas would show up
  // as four failures: two misses where i equals j and two matches where it does not.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (std::size_t j = 0; j < expected.size(); ++j) {
      age::FileKey key;
      const bool opens = expected[j]->unwrap(header->stanzas[i], key) == age::X25519Identity::Unwrap::Match;
      EXPECT_EQ(opens, i == j) << "stanza " << i << ", identity " << j;
    }
  }
}

// Each case spoils one thing in an otherwise good call, so the failure can be put down to that one
// thing. The last expectation is the control: the untouched context, recipients and recovery text
// do seal.
TEST(Package, SealRefusals) {
  const Company company(3);
  const Context good = company.context();
  const auto recipients = company.recipients();
  const auto& writer = company.writer();
  // The recipients and the recovery text are parameters, while the signing writer stays fixed; a
  // context that names someone else therefore disagrees with the secret that signs.
  const auto seal_with = [&](const Context& c, std::vector<DocumentPublic> r, std::string recovery,
                             std::size_t content = 10) {
    return seal(c, "n.md", std::string(content, 'c'), r, recovery, writer);
  };
  const std::string recovery = company.recovery_text();
  auto without_writer = recipients;
  // Relies on the writer standing first in the list; were the order to change, this would drop a
  // reader and the case would no longer test what it says.
  without_writer.erase(without_writer.begin());
  auto same_device = recipients;
  // This and the next two lists copy a single field from recipient 1 to recipient 2 and leave the
  // rest different. Comparing whole cards for equality would miss all three, so seal has to
  // compare device id, signing key and recipient text separately.
  same_device[2].device_id = same_device[1].device_id;
  auto same_key = recipients;
  same_key[2].signing_key = same_key[1].signing_key;
  auto same_text = recipients;
  same_text[2].recipient = same_text[1].recipient;
  auto other_company = recipients;
  other_company[1].company_id = random_v4();
  auto upper = recipients;
  // Bech32 allows a text written wholly in capitals, so this still spells the same key; it is
  // refused for its form. The cast to unsigned char is needed because toupper is undefined for
  // negative char values.
  for (auto& ch : upper[1].recipient) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Filled up with fresh devices of the same company, so the list is refused for its length of 101
  // and not for a duplicate or a foreign card.
  auto too_many = recipients;
  while (too_many.size() < 101) too_many.push_back(test::device(company.id, random_v4()).public_part());
  Context zero_revision = good, bad_env = good, v1_document = good, other_writer = good;
  zero_revision.revision = 0;
  bad_env.environment = 2;
  // The high four bits of byte 6 hold a UUID's version, so 0x10 turns the id into version 1.
  v1_document.document_id[6] = 0x10;
  other_writer.writer_device_id = random_v4();

  struct Case {
    const char* what;
    Result<std::string, CryptoFailure> sealed;
    CryptoFailure failure;
  };
  // All the seals run here, while the array is built; the loop below only compares the stored
  // answers.
  const Case cases[] = {
      {"revision 0", seal_with(zero_revision, recipients, recovery), CryptoFailure::ContextMismatch},
      {"environment 2", seal_with(bad_env, recipients, recovery), CryptoFailure::ContextMismatch},
      {"document id of version 1", seal_with(v1_document, recipients, recovery), CryptoFailure::InvalidIdentity},
      {"content of 1,048,577 bytes", seal_with(good, recipients, recovery, 1'048'577), CryptoFailure::TooLarge},
      {"no recipients", seal_with(good, {}, recovery), CryptoFailure::InvalidKey},
      {"101 recipients", seal_with(good, too_many, recovery), CryptoFailure::InvalidKey},
      {"writer not among them", seal_with(good, without_writer, recovery), CryptoFailure::InvalidKey},
      {"context names another writer", seal_with(other_writer, recipients, recovery), CryptoFailure::InvalidKey},
      {"recovery text not age", seal_with(good, recipients, "age1nope"), CryptoFailure::InvalidKey},
      {"recovery equals a recipient", seal_with(good, recipients, recipients[1].recipient), CryptoFailure::InvalidKey},
      {"two share a device", seal_with(good, same_device, recovery), CryptoFailure::InvalidKey},
      {"two share a signing key", seal_with(good, same_key, recovery), CryptoFailure::InvalidKey},
      {"two share a recipient text", seal_with(good, same_text, recovery), CryptoFailure::InvalidKey},
      {"a recipient of another company", seal_with(good, other_company, recovery), CryptoFailure::InvalidKey},
      {"an upper-case recipient text", seal_with(good, upper, recovery), CryptoFailure::InvalidKey},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.sealed), c.failure) << c.what;
  EXPECT_TRUE(seal_with(good, recipients, recovery, 1'048'576).ok()) << "the largest content seals";
}

// Offsets instead of pointers or views, so that a region found in one package can be spoiled in a
// copy of it.
struct Span {
  std::size_t start, size;
};
// Where the three byte strings' payloads lie in a package.
std::array<Span, 3> payloads(std::string_view package) {
  // The array head has to be consumed first; the three byte strings then come in the order
  // context, signature, ciphertext, which callers index as 0, 1 and 2.
  canonical::Decoder in(package);
  (void)in.value(canonical::kArray);
  std::array<Span, 3> out;
  for (auto& span : out) {
    const auto bytes = in.bytes(kMaxPackage).value();
    // The decoder's bytes point into the package itself, so the distance from its start is the
    // payload's offset. Decoding into a copy would make this subtraction meaningless.
    span = {static_cast<std::size_t>(bytes.data() - package.data()), bytes.size()};
  }
  return out;
}

// Every byte of the context and the signature, and of the ciphertext, flipped
// one at a time: the package is refused, each region with its own failure (the
// ciphertext's through its digest in the rebuilt context).
TEST(Package, AFlippedByteAnywhereIsRefused) {
  const Company company(2);
  const Context context = company.context();
  const std::string package = company.seal(context, "flip me").value();
  const DocumentPublic writer = company.writer().public_part();
  const auto& reader = company.devices[1];
  const auto parts = payloads(package);
  struct Region {
    const char* name;
    Span span;
    CryptoFailure failure;
  };
  // ContextMismatch is expected for the context's bytes even where the flip damages the context's
  // own encoding, since any difference from the expected one counts.
  const Region regions[] = {
      {"context", parts[0], CryptoFailure::ContextMismatch},
      {"signature", parts[1], CryptoFailure::BadSignature},
      {"ciphertext", parts[2], CryptoFailure::ContextMismatch},
  };
  for (const auto& region : regions) {
    std::size_t refused = 0;
    // Only the region's own failure is counted, so a byte refused for another reason leaves
    // refused below the region's size. Each flip starts from a fresh copy, which keeps it at one
    // changed byte.
    for (std::size_t at = region.span.start; at < region.span.start + region.span.size; ++at) {
      std::string spoiled = package;
      spoiled[at] ^= 0x01;
      const auto opened = open(spoiled, context, writer, reader, reader.user_id());
      if (!opened.ok() && opened.error() == region.failure) ++refused;
    }
    EXPECT_EQ(refused, region.span.size) << region.name << ": every one of its bytes";
    std::printf("%-10s %6zu bytes flipped, all refused\n", region.name, region.span.size);
  }
  // The heads around them, the array's and each string's: a refusal of the
  // encoding, a length in a longer form than it needs included.
  std::vector<std::size_t> heads;
  // Collects the gaps between payloads. The first runs from 0 to the context's payload and so
  // holds the array head and the first string head; then at moves to the end of payload next,
  // before next itself is raised, and the gap up to the following payload is taken.
  for (std::size_t at = 0, next = 0; next < parts.size(); at = parts[next].start + parts[next].size, ++next)
    for (std::size_t i = at; i < parts[next].start; ++i) heads.push_back(i);
  // The least there can be: one byte for the array, two for the context's head, two for the
  // signature's and three for the ciphertext's, whose length passes 255. The check also keeps the
  // loop below from passing over an empty list.
  ASSERT_GE(heads.size(), 1u + 2 + 2 + 3);
  for (const std::size_t at : heads) {
    // The bits reach different parts of a head. On the array head 0x83, 0x01 gives an array of
    // two, 0x10 an array of nineteen and 0x80 another major type; on a string head 0x58, 0x01
    // gives 0x59, which announces a two-byte length.
    for (const unsigned char bit : {0x01, 0x02, 0x10, 0x80}) {
      std::string spoiled = package;
      spoiled[at] = static_cast<char>(spoiled[at] ^ bit);
      const CryptoFailure failure = failure_of(open(spoiled, context, writer, reader, reader.user_id()));
      EXPECT_TRUE(failure == CryptoFailure::Malformed || failure == CryptoFailure::NonCanonical)
          << "head byte " << at << " bit " << int(bit) << ": failure " << int(failure);
    }
  }
}

// A writer who re-signs a context over a spoiled ciphertext passes the
// signature; the age layer still refuses it.
TEST(Package, ResignedSpoiledCiphertextFailsDecryption) {
  const Company company(2);
  const Context context = company.context();
  const std::string package = company.seal(context, "body").value();
  const auto parts = payloads(package);
  std::string ciphertext = package.substr(parts[2].start, parts[2].size);
  // The last byte belongs to the authentication tag of the final age chunk, so the header still
  // parses and a stanza still unwraps; the refusal comes from the payload.
  ciphertext[ciphertext.size() - 1] ^= 0x01;
  const auto& reader = company.devices[1];
  // The new signature covers the digest of the spoiled bytes. With the old one, open would stop at
  // ContextMismatch, as in the flip test, and never reach decryption.
  EXPECT_EQ(failure_of(open(test::signed_package(context, ciphertext, company.writer()), context, company.writer().public_part(), reader, reader.user_id())),
            CryptoFailure::DecryptionFailed);
}

TEST(Package, VerifyRefusals) {
  const Company company(2);
  const Context context = company.context();
  const std::string package = company.seal(context, "body").value();
  const DocumentPublic writer = company.writer().public_part();
  // Another device of the writer's own user, with keys of its own.
  const auto sibling = test::device(company.id, company.writer().user_id());
  // Names the sibling and is paired with the sibling's card, so the receiver's expectation agrees
  // with itself; the package names the real writer, and the context is what differs.
  Context sibling_context = context;
  sibling_context.writer_device_id = sibling.device_id();
  Context changed = context;
  changed.expires_ms += 1;
  const auto parts = payloads(package);
  // The reverse of the sibling context: the writer's context is right and only the signature is
  // the sibling's, so the check gets as far as BadSignature.
  const std::string forged = test::signed_package(context, package.substr(parts[2].start, parts[2].size), sibling);
  // The writer's own signature over a context that differs from the one the
  // receiver expects.
  const std::string resigned = test::signed_package(changed, package.substr(parts[2].start, parts[2].size), company.writer());
  DocumentPublic small_order = writer;
  // The remaining bytes become zero, which makes this the encoding of the curve's neutral element,
  // a point of order one.
  small_order.signing_key = {1};
  struct Case {
    const char* what;
    Result<std::string_view, CryptoFailure> verified;
    CryptoFailure failure;
  };
  // Some packages here are temporaries that are gone when the loop runs; that is fine because the
  // loop reads just the failure code, not the view. The oversized package is all zeros and no
  // valid encoding either, so its answer shows that the size is tested before decoding.
  const Case cases[] = {
      {"a trailing byte", verify(package + '\0', context, writer), CryptoFailure::Malformed},
      {"the expected context differs", verify(package, changed, writer), CryptoFailure::ContextMismatch},
      {"another context re-signed by the writer", verify(resigned, context, writer), CryptoFailure::ContextMismatch},
      {"signed by another device of the user", verify(package, sibling_context, sibling.public_part()),
       CryptoFailure::ContextMismatch},
      {"signed by another device of the user, naming the writer", verify(forged, context, writer),
       CryptoFailure::BadSignature},
      {"the writer card of another device", verify(package, context, sibling.public_part()),
       CryptoFailure::BadSignature},
      {"a small-order signing key", verify(package, context, small_order), CryptoFailure::InvalidKey},
      {"over the package limit", verify(std::string(kMaxPackage + 1, '\0'), context, writer),
       CryptoFailure::PackageTooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.verified), c.failure) << c.what;
  EXPECT_TRUE(verify(package, context, writer).ok());
  // The control for the re-signed case: its signature is good, so the refusal above came from the
  // expected context alone.
  EXPECT_TRUE(verify(resigned, changed, writer).ok()) << "the receiver expects the changed context";
}

TEST(Package, HeaderReadsOnlyTheContext) {
  const Company company(1);
  Context context = company.context();
  const std::string package = company.seal(context, "body").value();
  // Announces three items but writes only the context, so a reader that went on to the signature
  // would run out of input. The change must overwrite bytes in place, since the offsets used below
  // count from the start of the encoding.
  const auto rewrite = [&](auto change) {
    const auto parts = payloads(package);
    std::string encoding = package.substr(parts[0].start, parts[0].size);
    change(encoding);
    canonical::Encoder out;
    out.head(canonical::kArray, 3);
    out.bytes(encoding);
    return out.take();  // nothing past the context is read
  };
  // Version at byte 1, the document id's first byte after the company's.
  EXPECT_EQ(failure_of(package_header(rewrite([](std::string& e) { e[1] = 2; }))), CryptoFailure::ContextMismatch);
  // Index 27: three bytes come before the company id, 17 are its head and 16 bytes, one is the
  // document id's head, and six more lead to the byte with the UUID version.
  EXPECT_EQ(failure_of(package_header(rewrite([](std::string& e) { e[3 + 17 + 1 + 6] = 0x10; }))),
            CryptoFailure::InvalidIdentity);
  EXPECT_TRUE(package_header(rewrite([](std::string&) {})).ok());
}

TEST(Package, ParseRecipientTakesOnlyTheStandardText) {
  const std::string text = age::recipient_text(age::X25519Identity::generate().recipient());
  std::string upper = text;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(parse_recipient(text).ok());
  EXPECT_EQ(failure_of(parse_recipient(upper)), CryptoFailure::InvalidKey);
  // Padded to 129 characters with a letter of the Bech32 alphabet, so no foreign character
  // explains the refusal.
  EXPECT_EQ(failure_of(parse_recipient(text + std::string(129 - text.size(), 'q'))), CryptoFailure::InvalidKey);
  DocumentPublic card = test::device(random_v4(), random_v4()).public_part();
  // Two fields are spoiled at once so that the answer shows which of them is tested first.
  card.environment = 2;
  card.company_id = {};
  EXPECT_EQ(failure_of(card.validate()), CryptoFailure::InvalidKey) << "the environment is tested first";
}

TEST(Package, MailboxOpensUpToItsLimit) {
  const auto secret = test::device(random_v4(), random_v4());
  const auto to_me = std::vector<age::X25519Recipient>{secret.identity().recipient()};
  // The limit counts the plaintext: this file is itself longer than 65,536 bytes because of its
  // header and tags, and it still opens. One byte more in the message is TooLarge.
  const auto exactly = age::seal_age_file(to_me, std::string(65'536, 'm')).value();
  const auto over = age::seal_age_file(to_me, std::string(65'537, 'm')).value();
  EXPECT_EQ(secret.open_mailbox(exactly, 65'536).value().size(), 65'536u);
  EXPECT_EQ(failure_of(secret.open_mailbox(over, 65'536)), CryptoFailure::TooLarge);
  const Signature signature = secret.sign_mailbox("envelope");
  const Digest digest = mailbox_digest("envelope");
  // The signature is checked over the mailbox digest of the envelope, not over the envelope's own
  // bytes.
  EXPECT_TRUE(verify_signature(secret.public_part().signing_key, as_chars(digest), signature));
}

}  // namespace
}  // namespace velmar::document_crypto
