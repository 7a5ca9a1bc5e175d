// The upload id form, the cancel registry, and the checks of the two
// addresses a presign answer hands back.
#include <gtest/gtest.h>

#include "socials/media_urls.hpp"
#include "socials/upload_cancel.hpp"

namespace velmar::test {
namespace {

using socials::cancel_upload;
using socials::is_upload_id;
using socials::register_upload_cancel;

// Mixed case on purpose, so that an all lower-case spelling is a different text. The cancel
// registry is shared by the whole process, so a guard left over from one test would block this id
// in the next.
constexpr const char* kCancelId = "123E4567-e89b-12d3-a456-426614174000";

TEST(SocialsUploadIds, TheCanonicalFormOnlyWithoutVersionChecks) {
  // The all-zero and all-F ids have no valid version digit, yet they pass.
  for (const char* good : {kCancelId, "00000000-0000-0000-0000-000000000000", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"}) {
    EXPECT_TRUE(is_upload_id(good)) << good;
  }
  // The leading space is refused because this check does not trim, although cancel_upload does.
  // The row with braces at both ends has the right 36 characters, so it fails on its characters
  // and not on its length.
  for (const char* bad : {"", " 123e4567-e89b-12d3-a456-426614174000", "123e4567e89b12d3a456426614174000",
                          "123e4567-e89b-12d3-a456-42661417400", "123e4567-e89b-12d3-a456-4266141740000",
                          "123e4567-e89b-12d3-a456_426614174000", "g23e4567-e89b-12d3-a456-426614174000",
                          "{23e4567-e89b-12d3-a456-42661417400}"}) {
    EXPECT_FALSE(is_upload_id(bad)) << bad;
  }
}

TEST(SocialsUploadCancel, CancelFlagsOnlyTheRunningUploadOfExactlyThatId) {
  // The result has two layers: an error for a malformed id, otherwise a flag telling whether a
  // running upload was found. The star reads that inner flag.
  EXPECT_FALSE(*cancel_upload(kCancelId));  // nothing running
  {
    // The guard is the registration: the id stays taken until the guard goes out of scope at the
    // end of this block.
    auto guard = register_upload_cancel(kCancelId);
    ASSERT_TRUE(guard.ok());
    // A second upload under a running id is refused and does not take over the entry, since one
    // cancel could not tell the two apart.
    auto second = register_upload_cancel(kCancelId);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().text(), "Socials media upload is already in progress");
    EXPECT_FALSE(guard->cancelled());  // the refusal left the first alone
    // Another spelling is another upload; the cancel trims but keeps case.
    EXPECT_FALSE(*cancel_upload("123e4567-e89b-12d3-a456-426614174000"));
    EXPECT_FALSE(guard->cancelled());
    // Trimmed to the registered id, so this cancel finds the upload that the lower-case spelling
    // above missed.
    EXPECT_TRUE(*cancel_upload(std::string("  ") + kCancelId + "\t"));
    EXPECT_TRUE(guard->cancelled());
    // An error and not a plain false, so a caller can tell a bad id from an upload that has
    // already ended.
    auto malformed = cancel_upload("not-an-id");
    ASSERT_FALSE(malformed.ok());
    EXPECT_EQ(malformed.error().message, "Socials upload ID must be a canonical UUID");
  }
  // Ended: the id is free again, and a late cancel flags nothing new.
  EXPECT_FALSE(*cancel_upload(kCancelId));
  // The new guard starts unflagged, although the id was cancelled both during the earlier upload
  // and after it ended.
  auto again = register_upload_cancel(kCancelId);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->cancelled());
}

TEST(SocialsUploadCancel, AGuardRemovesOnlyItsOwnEntry) {
  // Held in an optional so the test can end this guard at a chosen moment with reset().
  std::optional<socials::UploadCancelGuard> first(std::move(register_upload_cancel(kCancelId)).value());
  // A moved-from guard ending does not free the id.
  auto moved = std::move(*first);
  // Destroys the moved-from guard while the new owner is alive; if it still removed the entry, the
  // next registration would succeed.
  first.reset();
  EXPECT_FALSE(register_upload_cancel(kCancelId).ok());
  // The registration refused just above has been discarded by now, and the entry is still found,
  // so a refusal must not free the id either.
  EXPECT_TRUE(*cancel_upload(kCancelId));
  EXPECT_TRUE(moved.cancelled());
}

// Refusals come in three kinds: an address that cannot be parsed is invalid, one with a wrong
// scheme, port, user part or fragment is unsafe, and a well-formed one on another host is outside
// the documented host.
TEST(SocialsMediaUrls, OnlyHttpsAddressesOnTheDocumentedHostsPass) {
  // The storage entry is a suffix whose leading dot demands a label before it, so
  // bucket.storage.example.com passes while storage.example.com and evilstorage.example.com do
  // not. The media host must match whole, so cdn.media.example.com is refused.
  const socials::DocumentedHosts hosts{".storage.example.com", "media.example.com", 443};
  // Passes by itself, so in the rows that use it a refusal can only come from the upload address.
  const std::string pub = "https://media.example.com/m/1.png";
  struct Case {
    std::string upload;
    std::string shown;
    std::string refusal;  // empty: passes
  };
  // Port 8443 is a real port but not the documented one, hence unsafe, while 99999 is above 65535
  // and hence invalid. A bare # with nothing after it still counts as a fragment. The
  // 600-character signature passes, so the 512 limit on route queries does not apply here.
  const std::vector<Case> cases = {
      {"https://bucket.storage.example.com/k?X-Sig=" + std::string(600, 'a'), pub, ""},
      {"https://Bucket.STORAGE.example.com:443/k", pub, ""},
      {"https://a.b.storage.example.com", "https://media.example.com:443/x?y=1", ""},
      {"http://bucket.storage.example.com/k", pub, "Zernio returned an unsafe upload URL"},
      {"https://user@bucket.storage.example.com/k", pub, "Zernio returned an unsafe upload URL"},
      {"https://user:pw@bucket.storage.example.com/k", pub, "Zernio returned an unsafe upload URL"},
      {"https://evil.test@bucket.storage.example.com/k", pub, "Zernio returned an unsafe upload URL"},
      {"https://bucket.storage.example.com:8443/k", pub, "Zernio returned an unsafe upload URL"},
      {"https://bucket.storage.example.com/k#frag", pub, "Zernio returned an unsafe upload URL"},
      {"https://bucket.storage.example.com/k#", pub, "Zernio returned an unsafe upload URL"},
      {"ftp://bucket.storage.example.com/k", pub, "Zernio returned an unsafe upload URL"},
      {"https://storage.example.com/k", pub, "Zernio returned an upload URL outside its documented storage host"},
      {"https://.storage.example.com/k", pub, "Zernio returned an upload URL outside its documented storage host"},
      {"https://evilstorage.example.com/k", pub, "Zernio returned an upload URL outside its documented storage host"},
      {"https://bucket.storage.example.com.evil.test/k", pub,
       "Zernio returned an upload URL outside its documented storage host"},
      {"https://127.0.0.1/k", pub, "Zernio returned an upload URL outside its documented storage host"},
      {"not a url", pub, "Zernio returned an invalid upload URL"},
      {"bucket.storage.example.com/k", pub, "Zernio returned an invalid upload URL"},
      {"https://bucket.storage.example.com\\@evil.test/k", pub, "Zernio returned an invalid upload URL"},
      {"https://bucket.storage.example.com:99999/k", pub, "Zernio returned an invalid upload URL"},
      {"https:///k", pub, "Zernio returned an invalid upload URL"},
      {"https://bucket%2estorage.example.com/k", pub, "Zernio returned an invalid upload URL"},
      {"https://b.storage.example.com/k", "http://media.example.com/x", "Zernio returned an unsafe public media URL"},
      {"https://b.storage.example.com/k", "https://media.example.com:8443/x", "Zernio returned an unsafe public media URL"},
      {"https://b.storage.example.com/k", "", "Zernio returned an invalid public media URL"},
      {"https://b.storage.example.com/k", "https://cdn.media.example.com/x",
       "Zernio returned a public URL outside its documented media host"},
      {"https://b.storage.example.com/k", "https://media.example.com.evil.test/x",
       "Zernio returned a public URL outside its documented media host"},
  };
  for (const auto& c : cases) {
    auto got = socials::validate_presigned_media_urls(c.upload, c.shown, hosts);
    if (c.refusal.empty()) {
      // The error text is evaluated only when the expectation fails, which is when there is an
      // error to read.
      EXPECT_TRUE(got.ok()) << c.upload << " " << c.shown << ": " << got.error().text();
    } else {
      // Fatal, because the next lines read the error, which a passing result does not have.
      ASSERT_FALSE(got.ok()) << c.upload << " " << c.shown;
      EXPECT_EQ(got.error().code, NativeError::Code::InvalidArgument);
      EXPECT_EQ(got.error().message, c.refusal) << c.upload << " " << c.shown;
    }
  }
  // What is sent is rebuilt from what was checked: host lower-cased, the default port left out.
  auto sent = socials::validate_presigned_media_urls("https://B.storage.example.com:443?q=1", pub, hosts);
  ASSERT_TRUE(sent.ok());
  // The missing path becomes a single slash, and the query is kept behind it.
  EXPECT_EQ(sent->text(443), "https://b.storage.example.com/?q=1");
}

}  // namespace
}  // namespace velmar::test
