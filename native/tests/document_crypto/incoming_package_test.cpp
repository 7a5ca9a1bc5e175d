// Receiving a shared file: every listed device verifies and opens what the
// writer sealed; the received expiry at its thirty-days-and-five-minutes
// edge; a device whose card was replaced cannot open; the refusals of
// verification and opening, with the re-checks after decryption.
#include <gtest/gtest.h>

#include <functional>

#include "document_crypto/grants.hpp"

namespace velmar::document_crypto {
namespace {

using test::failure_of;
using test::HeldAuthority;
using test::kStart;
using test::no_flag;
using test::random_v4;

// Runs the receiver's whole path for one device: an authority made at the clock's now,
// verification, then opening with that same authority as the current one. A failure of either step
// comes back unchanged, so a caller cannot tell from the result alone which step refused.
Result<OpenedSnapshot, DocumentFailure> receive(const test::Share& share, std::string package,
                                                const DocumentSecret& device) {
  const Authority mine = share.authority_for(device);
  VELMAR_TRY(SealedIncoming incoming, verify_package(std::move(package), mine, no_flag(), share.clock->wall_ms()));
  return SealedIncoming::open(std::move(incoming), device, HeldAuthority(Authority::clone(mine)));
}

TEST(IncomingPackage, EveryListedDeviceOpensIt) {
  test::Share share(4);
  const auto out = test::send(share, "# Minutes\n").value();
  // The loop includes the writer's own device, which is also a listed recipient.
  for (const auto& device : share.company.devices) {
    // Verification takes the package by value, so each device gets its own copy of the same bytes.
    const auto opened = receive(share, std::string(out.package()), device);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->content(), "# Minutes\n");
    EXPECT_EQ(opened->name(), "shared.md");
    EXPECT_EQ(opened->transfer_id(), out.context().transfer_id);
  }
}

// Sealed at kStart, so it expires thirty days later; received at the clock
// times that put that expiry the given distance ahead.
TEST(IncomingPackage, ReceivedExpiryEdges) {
  test::Share share(2);
  const auto out = test::send(share, "# Later\n").value();
  const std::uint64_t expires = out.context().expires_ms;
  // Thirty days of 86,400,000 ms make 2,592,000,000 ms. The cases below count back from this
  // value.
  ASSERT_EQ(expires, kStart + 2'592'000'000);
  struct Case {
    std::uint64_t ahead_ms;
    bool accepted;
  };
  // The upper edge is inclusive: 2,592,300,000 ms ahead is thirty days plus 300,000 ms and passes,
  // while one more millisecond is refused. At the lower edge one millisecond left is enough, but
  // an expiry equal to now is refused.
  const std::vector<Case> cases = {
      {2'592'300'000, true}, {2'592'300'001, false}, {2'592'000'000, true}, {1, true}, {0, false},
  };
  const auto& reader = share.company.devices[1];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead_ms);
    // The clock has to match the time passed to verification, because the authority's life is
    // counted from the clock. For 2,592,300,000 this sets the clock to kStart minus 300,000, five
    // minutes before the package was sealed.
    share.clock->set_wall(expires - c.ahead_ms);
    // The authority is made at the very moment of the check and so is live in each case. Only the
    // package's expiry can cause the refusal.
    const auto verified =
        verify_package(std::string(out.package()), share.authority_for(reader), no_flag(), expires - c.ahead_ms);
    if (c.accepted)
      EXPECT_TRUE(verified);
    else
      EXPECT_EQ(failure_of(verified), DocumentFailure::Refused);
  }
  share.clock->set_wall(expires + 1);
  EXPECT_EQ(failure_of(verify_package(std::string(out.package()), share.authority_for(reader), no_flag(), expires + 1)),
            DocumentFailure::Refused)
      << "already expired";
}

TEST(IncomingPackage, VerifyRefusals) {
  test::Share share(3);
  const auto& reader = share.company.devices[1];
  const auto out = test::send(share, "# Q3\n").value();
  const std::string good(out.package());

  // The same company's packages under other grants.
  Grant other_document = Grant::clone(share.grant);
  other_document.document_id = random_v4();
  Grant older = Grant::clone(share.grant);
  // The grant helper sets package revision 7, so this one is 6.
  --older.package_revision;
  // Sending takes its grant from the share, so the share's grant is swapped for the one call and
  // then put back. Without the restore, the reader's authority made further down would be for the
  // wrong grant.
  const auto package_for = [&](const Grant& grant) {
    const Grant kept = Grant::clone(share.grant);
    share.grant = Grant::clone(grant);
    std::string package(test::send(share, "# Other\n").value().package());
    share.grant = kept;
    return package;
  };
  const std::string for_other_document = package_for(other_document);
  const std::string for_older_revision = package_for(older);
  // Flipping one bit keeps the length, so the damage cannot be noticed by size.
  std::string flipped_ciphertext = good;
  flipped_ciphertext[flipped_ciphertext.size() / 2] ^= 1;
  std::string flipped_context = good;
  flipped_context[40] ^= 1;

  struct Case {
    const char* what;
    std::string package;
    bool cancel;
    std::uint64_t at_ms;
    DocumentFailure failure;
  };
  // A package for another document is Refused, but one for an older revision of the same document
  // is Invalid. In the expiry case the clock stays where it is and only the time argument moves.
  // The authority counts as expired at exactly 600,000 ms, so its last live moment is one
  // millisecond earlier.
  const std::vector<Case> cases = {
      {"cancelled", good, true, kStart, DocumentFailure::Cancelled},
      {"the authority has expired", good, false, kStart + 600'000, DocumentFailure::Expired},
      {"not a package", "not a package", false, kStart, DocumentFailure::Invalid},
      {"empty", "", false, kStart, DocumentFailure::Invalid},
      {"another document", for_other_document, false, kStart, DocumentFailure::Refused},
      {"an older package revision", for_older_revision, false, kStart, DocumentFailure::Invalid},
      {"a flipped ciphertext byte", flipped_ciphertext, false, kStart, DocumentFailure::Invalid},
      {"a flipped context byte", flipped_context, false, kStart, DocumentFailure::Invalid},
  };
  const Authority mine = share.authority_for(reader);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own flag, so the cancelled case does not affect those after it.
    const auto flag = std::make_shared<std::atomic<bool>>(c.cancel);
    EXPECT_EQ(failure_of(verify_package(c.package, mine, flag, c.at_ms)), c.failure);
  }
  // The unchanged package still verifies under the same authority, which ties each refusal above
  // to what its case changed.
  EXPECT_TRUE(verify_package(good, mine, no_flag(), kStart));
}

// After a key replacement the device keeps its user and device id but has a
// new card, which the grant does not list: it cannot open the package.
TEST(IncomingPackage, ADeviceWithAReplacedCardCannotOpen) {
  test::Share share(3);
  const auto out = test::send(share, "# Private\n").value();
  const auto& reader = share.company.devices[1];
  std::array<unsigned char, 32> seed{};
  seed[5] = 3;
  // Environment, company, user and device id stay as they were, and only the key material is new.
  const DocumentSecret replaced =
      std::move(DocumentSecret::from_custodian(reader.environment(), share.company.id, reader.user_id(),
                                               reader.device_id(), age::X25519Identity::generate(), seed))
          .value();
  // The authority is built from the user id and environment, which the replaced device shares with
  // the old one. Verification therefore goes as it does for the listed card, and the refusal comes
  // from opening.
  EXPECT_EQ(failure_of(receive(share, std::string(out.package()), replaced)), DocumentFailure::Refused);
  EXPECT_TRUE(receive(share, std::string(out.package()), reader)) << "the card the grant lists";
}

TEST(IncomingPackage, OpenRefusals) {
  test::Share share(3);
  const auto& reader = share.company.devices[1];
  const auto& third = share.company.devices[2];
  // Same company, user and environment as the reader's scope, but a different attachment
  // generation.
  AuthorityScope reattached = share.scope_for(reader);
  reattached.generation = random_v4();

  struct Case {
    const char* what;
    test::CopyHook on_copy;
    bool cancel_first;
    const DocumentSecret* secret;
    DocumentFailure failure;
  };
  // The number given to a hook places its action in time: 0 is before opening starts, 1 is just
  // after the first copy of the current authority, and 2 just after the second. A null hook does
  // nothing.
  const std::vector<Case> cases = {
      {"cancelled before", nullptr, true, &reader, DocumentFailure::Cancelled},
      {"another generation is current",
       [&](int n, HeldAuthority& held, std::atomic<bool>&) {
         if (n == 0) held.replace(share.authority_of(reattached, share.grant));
       },
       false, &reader, DocumentFailure::Changed},
      {"another member's listed device", nullptr, false, &third, DocumentFailure::Refused},
      {"reattached while decrypting",
       [&](int n, HeldAuthority& held, std::atomic<bool>&) {
         // The first copy was made before the hook runs, so the first check still sees the old
         // generation. The new one shows up only in the copy taken after decryption.
         if (n == 1) held.replace(share.authority_of(reattached, share.grant));
       },
       false, &reader, DocumentFailure::Changed},
      {"cancelled while decrypting",
       [&](int n, HeldAuthority&, std::atomic<bool>& flag) {
         // The flag is raised once the second copy has been taken, so Cancelled is reached only if
         // opening reads the flag again after that point.
         if (n == 2) flag = true;
       },
       false, &reader, DocumentFailure::Cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Opening consumes the verified package, so each case seals and verifies a new one.
    const auto out = test::send(share, "# Board\n").value();
    const Authority mine = share.authority_for(reader);
    const auto flag = std::make_shared<std::atomic<bool>>(false);
    auto incoming = std::move(verify_package(std::string(out.package()), mine, flag, kStart)).value();
    // This has to come after verification. Its constructor runs the hook with 0 and then sets the
    // flag, and a flag already raised would make verification itself report Cancelled.
    test::HookedAuthority current(mine, c.on_copy, flag, c.cancel_first);
    EXPECT_EQ(failure_of(SealedIncoming::open(std::move(incoming), *c.secret, current.held())), c.failure);
  }
}

// Without the mailbox a package ends with the writer's authority: a reader
// whose own authority lives longer verified it in time but opens too late.
TEST(IncomingPackage, OpenAfterThePackageExpiredIsExpired) {
  test::Share share(2);
  const auto out = test::send(share, "# Brief\n", false).value();
  // Without the mailbox the package lives 600,000 ms, ten minutes, instead of thirty days.
  ASSERT_EQ(out.context().expires_ms, kStart + 600'000);
  const auto& reader = share.company.devices[1];
  share.clock->advance(300'000);
  // Made five minutes after sealing, this authority runs until kStart plus 900,000, well past the
  // package's end at 600,000.
  const Authority mine = share.authority_for(reader);
  auto incoming = std::move(verify_package(std::string(out.package()), mine, no_flag(), kStart + 300'000)).value();
  // The clock now stands exactly at the package's expiry, which already counts as expired. Opening
  // is given no time argument, so moving the shared clock is what makes it late.
  share.clock->advance(300'000);
  // With the reader's authority shown to be live, Expired below can only refer to the package.
  EXPECT_TRUE(mine.check_live(share.clock->wall_ms())) << "the reader's authority still lives";
  EXPECT_EQ(failure_of(SealedIncoming::open(std::move(incoming), reader, HeldAuthority(Authority::clone(mine)))),
            DocumentFailure::Expired);
}

}  // namespace
}  // namespace velmar::document_crypto
