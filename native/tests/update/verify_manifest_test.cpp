/*
 * Checks verify_manifest with signatures made in the test process: a public key, a feed and its
 * signature go in, and a parsed Manifest or one error text comes out. Inputs starts out as a valid
 * set, a case changes it, and run() signs only after that change. A case that edits the feed or
 * the trusted comment therefore still gets a matching signature, unless it replaces the signing
 * step as well. This is how the failure table reaches the checks that come after the signature
 * check.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/update/feed.hpp"
#include "update/update_fixtures.hpp"

namespace velmar::update {
namespace {

using test::base64;
using test::Signer;

// Made on the first call and kept until the process ends, so it can be called from anywhere
// without an initialisation order to respect. It has to return the same signer each time: Inputs
// takes the public key from one call and the signature from another.
const Signer& release_key() {
  static const Signer* signer = new Signer();
  return *signer;
}

// A key pair apart from release_key(). Its signatures are well formed but don't belong to the
// public key in Inputs.
const Signer& other_key() {
  static const Signer* signer = new Signer();
  return *signer;
}

// verify_manifest is given no archive, so the bytes signed here don't matter; what counts is the
// version in the trusted comment. It goes in as spelled: "v0.3.9" gives a comment that ends in
// `version:v0.3.9`.
std::string archive_sig(const std::string& version) {
  return release_key().sign_b64("archive bytes", "timestamp:1\tversion:" + version);
}

// What verify_manifest is given; each case changes one thing.
struct Inputs {
  std::string pubkey = release_key().pubkey_b64();
  std::string feed;
  std::string trusted_comment = "timestamp:1700000000\tversion:0.4.0";
  // A function and not a ready string, so that it signs the feed and comment as the case left
  // them. It takes the inputs as an argument instead of capturing `this`, so a copied Inputs signs
  // its own fields.
  std::function<std::string(const Inputs&)> signature = [](const Inputs& in) {
    return release_key().sign_b64(in.feed, in.trusted_comment);
  };

  Inputs() {
    // The version stands in three places that have to agree: the feed, the archive signature and
    // the trusted comment above. A case that changes one of them alone ends at a version check.
    feed = R"({"version":"0.4.0","notes":"Faster sync","pub_date":"2026-12-01T00:00:00Z",)"
           R"("platforms":{"linux-x86_64":{"url":"https://example.invalid/v.tar.gz","signature":")" +
           archive_sig("0.4.0") + R"("}}})";
  }
};

Result<Manifest, std::string> run(const Inputs& in) { return verify_manifest(in.pubkey, in.feed, in.signature(in)); }

TEST(VerifyManifest, AcceptsAFeedSignedWithTheReleaseKey) {
  auto m = run(Inputs());
  // Has to stop the test on failure, since the lines below dereference the result, which holds a
  // manifest only on success.
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "0.4.0");
  EXPECT_EQ(m->notes, "Faster sync");
  EXPECT_EQ(m->pub_date, "2026-12-01T00:00:00Z");
  EXPECT_EQ(m->platforms.at("linux-x86_64").url, "https://example.invalid/v.tar.gz");
}

TEST(VerifyManifest, AcceptsLeadingVAndSpacesAndMissingOptionalKeys) {
  Inputs in;
  // Feed and signature spell the version differently, ` v0.4.0 ` and ` vv0.4.0 `. Both come down
  // to 0.4.0 and are accepted, so a comparison of the plain texts would break this test. The value
  // in the trusted comment ends at the tab.
  in.feed = R"({"version":" v0.4.0 "})";
  in.trusted_comment = "version: vv0.4.0 \tfile:latest.json";  // the remainder as given
  auto m = run(in);
  ASSERT_TRUE(m.ok()) << m.error();
  // The manifest keeps the text as the feed wrote it, spaces and `v` included; code that needs the
  // normal form has to parse it.
  EXPECT_EQ(m->version, " v0.4.0 ");
  // Missing `notes` read as an empty string, while a missing `pub_date` can still be told apart as
  // no value.
  EXPECT_EQ(m->notes, "");
  EXPECT_FALSE(m->pub_date.has_value());
  EXPECT_TRUE(m->platforms.empty());
}

struct ManifestCase {
  const char* name;
  std::function<void(Inputs&)> change;
  std::string message;  // exact, or a prefix when it ends with ": "
  // gtest finds this by argument-dependent lookup and prints the case's name where it would
  // otherwise dump the object's bytes.
  friend void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }
};

class VerifyManifestFailure : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(VerifyManifestFailure, ReportsTheFirstFailure) {
  Inputs in;
  GetParam().change(in);
  auto m = run(in);
  ASSERT_FALSE(m.ok());
  const auto& want = GetParam().message;
  if (want.ends_with(": "))
    EXPECT_TRUE(m.error().starts_with(want)) << m.error();
  else
    EXPECT_EQ(m.error(), want);
}

const std::string kNotSigned = "The update feed isn't signed by Velmar's release key.";

// The version is the one in the default trusted comment, so these feeds get past that comparison
// and fail at their platforms. The argument is pasted in as raw JSON members, which allows
// duplicate keys and entries of the wrong type.
std::string with_platforms(const std::string& platforms) {
  return R"({"version":"0.4.0","platforms":{)" + platforms + "}}";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, VerifyManifestFailure,
    ::testing::Values(
        ManifestCase{"KeyNotBase64", [](Inputs& in) { in.pubkey = "not base64!"; }, "The update key isn't base64."},
        ManifestCase{"KeyNotText", [](Inputs& in) { in.pubkey = base64("\xff\xfe"); }, "The update key isn't text."},
        ManifestCase{"KeyUnreadable", [](Inputs& in) { in.pubkey = base64("hello"); }, "Bad update key: "},
        ManifestCase{"SignatureWithoutPadding",
             [](Inputs& in) {
               in.signature = [](const Inputs& i) {
                 auto s = release_key().sign_b64(i.feed, i.trusted_comment);
                 return s.substr(0, s.find_last_not_of('='));
               };
             },
             "The manifest signature isn't base64."},
        ManifestCase{"SignatureUnreadable",
             [](Inputs& in) { in.signature = [](const Inputs&) { return base64("just text"); }; },
             "Bad manifest signature: "},
        ManifestCase{"WrongKeyId",  // made with another key, whose id it carries
             [](Inputs& in) {
               in.signature = [](const Inputs& i) { return other_key().sign_b64(i.feed, i.trusted_comment); };
             },
             kNotSigned},
        ManifestCase{"FeedChangedByOneByte",
             [](Inputs& in) {
               in.signature = [](const Inputs& i) {
                 std::string signed_feed = i.feed;
                 // The signature covers a copy whose closing brace became a space, while the feed
                 // that is handed over stays whole. It still parses and names the right version,
                 // so nothing but the signature check can refuse it.
                 signed_feed.back() = ' ';
                 return release_key().sign_b64(signed_feed, i.trusted_comment);
               };
             },
             kNotSigned},
        ManifestCase{"TrustedCommentChanged",
             [](Inputs& in) {
               in.signature = [](const Inputs& i) {
                 // Signed for 0.3.0, then edited to say 0.4.0 like the feed. The versions agree
                 // afterwards, so only a check that covers the trusted comment itself can refuse
                 // it. The edit is made on the text before base64, and 13 is the length of
                 // `version:0.3.0`.
                 auto s = release_key().sign(i.feed, "timestamp:1\tversion:0.3.0");
                 s.replace(s.find("version:0.3.0"), 13, "version:0.4.0");
                 return base64(s);
               };
             },
             kNotSigned},
        ManifestCase{"LegacySignature",
             [](Inputs& in) {
               // Key, feed and comment all match; the last argument alone makes the signature a
               // legacy one, which is refused with the same text as a wrong key.
               in.signature = [](const Inputs& i) { return release_key().sign_b64(i.feed, i.trusted_comment, true); };
             },
             kNotSigned},
        ManifestCase{"BadSignatureOverInvalidJson",
             [](Inputs& in) {
               // Two faults at once: broken JSON and the other key's signature. The signature
               // error has to win, so nothing about an unsigned feed's content is reported. The
               // NotJson case has the same feed with a good signature and gets the reading error.
               in.feed = "{not json";
               in.signature = [](const Inputs& i) { return other_key().sign_b64(i.feed, i.trusted_comment); };
             },
             kNotSigned},
        ManifestCase{"NotJson", [](Inputs& in) { in.feed = "{not json"; }, "The update feed can't be read: "},
        ManifestCase{"NotAnObject", [](Inputs& in) { in.feed = "[1]"; },
             "The update feed can't be read: invalid type: sequence, expected struct Manifest"},
        ManifestCase{"DuplicateKey", [](Inputs& in) { in.feed = R"({"version":"0.4.0","version":"0.4.0"})"; },
             "The update feed can't be read: duplicate field `version`"},
        ManifestCase{"DuplicatePlatform",
             [](Inputs& in) {
               // Each entry is valid by itself, so the repeated key is the only fault. A JSON
               // reader that keeps just one of two equal keys would let this feed through.
               const auto entry = R"("linux-x86_64":{"url":"u","signature":")" + archive_sig("0.4.0") + "\"}";
               in.feed = with_platforms(entry + "," + entry);
             },
             "The update feed can't be read: duplicate field `linux-x86_64`"},
        ManifestCase{"MissingVersion", [](Inputs& in) { in.feed = R"({"notes":"x"})"; },
             "The update feed can't be read: missing field `version`"},
        ManifestCase{"NotesOfAnotherType", [](Inputs& in) { in.feed = R"({"version":"0.4.0","notes":3})"; },
             "The update feed can't be read: invalid type: number 3, expected a string for `notes`"},
        ManifestCase{"PlatformNotARecord", [](Inputs& in) { in.feed = with_platforms(R"("linux-x86_64":"x")"); },
             "The update feed can't be read: invalid type: string \"x\", expected struct Platform for platform "
             "`linux-x86_64`"},
        ManifestCase{"VersionNotAVersion",
             [](Inputs& in) {
               // Feed and signature agree on the text, so a plain comparison would pass; the
               // refusal has to come from parsing.
               in.feed = R"({"version":"four"})";
               in.trusted_comment = "version:four";
             },
             "Not a version: four"},
        ManifestCase{"SignatureNamesNoVersion", [](Inputs& in) { in.trusted_comment = "timestamp:1\tfile:latest.json"; },
             "The feed's signature doesn't name a version."},
        ManifestCase{"SignatureNamesAnotherVersion", [](Inputs& in) { in.trusted_comment = "version:0.3.9"; },
             "The feed's version doesn't match its signature."},
        ManifestCase{"SignatureVersionUnparsable", [](Inputs& in) { in.trusted_comment = "version:latest"; },
             "Not a version: latest"},
        ManifestCase{"ArchiveSignatureNotBase64",
             [](Inputs& in) { in.feed = with_platforms(R"("linux-x86_64":{"url":"u","signature":"%%"})"); },
             "The archive signature isn't base64."},
        ManifestCase{"ArchiveSignatureUnreadable",
             [](Inputs& in) {
               // Valid base64 around something that is no signature. This error names the
               // platform, while the base64 error of the case above doesn't.
               in.feed = with_platforms(R"("linux-x86_64":{"url":"u","signature":")" + base64("nope") + "\"}");
             },
             "Bad archive signature (linux-x86_64): "},
        ManifestCase{"ArchiveSignatureNamesNoVersion",
             [](Inputs& in) {
               in.feed = with_platforms(R"("linux-x86_64":{"url":"u","signature":")" +
                                        release_key().sign_b64("a", "timestamp:1") + "\"}");
             },
             "The linux-x86_64 archive signature doesn't name a version."},
        ManifestCase{"ArchiveSignedForAnotherVersion",
             [](Inputs& in) {
               // The message quotes the version as the archive's signature spells it, `v`
               // included, and not the normal form 0.3.9.
               in.feed = with_platforms(R"("linux-x86_64":{"url":"u","signature":")" + archive_sig("v0.3.9") + "\"}");
             },
             "The linux-x86_64 archive is signed for v0.3.9, the feed says 0.4.0."},
        ManifestCase{"ArchiveVersionQuotedAsSigned",
             [](Inputs& in) {
               // The leading space comes through as well, hence the two spaces after `for` in the
               // expected text.
               in.feed = with_platforms(R"("linux-x86_64":{"url":"u","signature":")" + archive_sig(" 0.3.9") + "\"}");
             },
             "The linux-x86_64 archive is signed for  0.3.9, the feed says 0.4.0."},
        ManifestCase{"FirstBadPlatformInByteOrder",
             [](Inputs& in) {
               // "Zeta" sorts before "alpha"; both are bad, and neither is ours.
               in.feed = with_platforms(R"("alpha":{"url":"u","signature":")" + archive_sig("0.1.0") +
                                        R"("},"Zeta":{"url":"u","signature":")" + archive_sig("0.2.0") + "\"}");
             },
             "The Zeta archive is signed for 0.2.0, the feed says 0.4.0."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::update
