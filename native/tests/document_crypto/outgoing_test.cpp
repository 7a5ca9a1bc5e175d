// Sealing an approved snapshot: review → approve → encrypt inside the one
// 120-second window, the re-checks after the long step (a current authority
// swapped, the window closed, the transfer cancelled while sealing), the
// refusals, and the package against cbor2 and `age -d`.
#include <gtest/gtest.h>

#include <functional>

#include "age/age_cli.hpp"
#include "document_crypto/grants.hpp"
#include "document_crypto/package_digest.hpp"
#include "trust/python_peer.hpp"

namespace velmar::document_crypto {
namespace {

using test::failure_of;
using test::HeldAuthority;
using test::kStart;
using test::no_flag;
using test::random_v4;

enum class Seal { Package, Plain };

Result<Outgoing, DocumentFailure> encrypt_by(Seal how, ApprovedSnapshot approved, const DocumentSecret& secret,
                                             const CurrentAuthority& current, const Uuid& transfer) {
  return how == Seal::Package ? ApprovedSnapshot::encrypt_package(std::move(approved), secret, current, transfer)
                              : ApprovedSnapshot::encrypt(std::move(approved), secret, current, transfer);
}

ApprovedSnapshot approved_at(const test::Share& share, const Authority& writer, std::uint64_t approve_after_ms,
                             CancelFlag flag = no_flag()) {
  auto snapshot = std::move(SelectedSnapshot::from_native_selection("shared.md", "# Shared\n")).value();
  auto review = std::move(SelectedSnapshot::review(std::move(snapshot), writer, flag, share.clock->wall_ms())).value();
  share.clock->advance(approve_after_ms);
  return std::move(Review::approve_from_native_sheet(std::move(review), writer, share.clock->wall_ms())).value();
}

// Reviewed at 0, approved at 60 s, sealed at the given time: the window is
// the review's 120 s for both forms, and the package's expiry is thirty days
// from the seal through the mailbox or the authority's own otherwise.
TEST(Outgoing, ReviewApproveEncryptWithinTheWindow) {
  struct Case {
    Seal how;
    std::uint64_t seal_at_ms;
    bool sealed;
  };
  const std::vector<Case> cases = {
      {Seal::Package, 60'000, true}, {Seal::Package, 119'999, true}, {Seal::Package, 120'000, false},
      {Seal::Plain, 60'000, true},   {Seal::Plain, 119'999, true},   {Seal::Plain, 120'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how == Seal::Package ? "package" : "plain") + " at " + std::to_string(c.seal_at_ms));
    test::Share share;
    const Authority writer = share.writer_authority();
    auto approved = approved_at(share, writer, 60'000);
    share.clock->advance(c.seal_at_ms - 60'000);
    const HeldAuthority current(Authority::clone(writer));
    const Uuid transfer = random_v4();
    auto out = encrypt_by(c.how, std::move(approved), share.company.writer(), current, transfer);
    if (!c.sealed) {
      EXPECT_EQ(failure_of(out), DocumentFailure::Expired);
      continue;
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(current.copies(), 2) << "the current authority is checked before and after sealing";
    const Context& context = out->context();
    EXPECT_EQ(context.expires_ms, c.how == Seal::Package ? kStart + c.seal_at_ms + 2'592'000'000 : writer.expires_ms());
    EXPECT_EQ(context.grant_commitment, Grant::commitment(share.grant).value());
    EXPECT_EQ(context.transfer_id, transfer);
    EXPECT_EQ(context.document_id, share.grant.document_id);
    EXPECT_EQ(context.revision, share.grant.revision);
    EXPECT_EQ(context.package_revision, share.grant.package_revision);
    EXPECT_EQ(out->package_digest(), sha256(out->package()));
    EXPECT_TRUE(Authority::same(out->authority(), writer, share.clock->wall_ms()));
    EXPECT_TRUE(verify(out->package(), context, share.company.writer().public_part()));
  }
}

// The same window by the monotonic clock alone: a wall clock set back does
// not reopen it.
TEST(Outgoing, WindowFollowsTheMonotonicClock) {
  test::Share share;
  const Authority writer = share.writer_authority();
  auto approved = approved_at(share, writer, 1'000);
  share.clock->advance_monotonic(119'000);
  const HeldAuthority current(Authority::clone(writer));
  EXPECT_EQ(
      failure_of(ApprovedSnapshot::encrypt_package(std::move(approved), share.company.writer(), current, random_v4())),
      DocumentFailure::Expired);
}

TEST(Outgoing, Refusals) {
  test::Share share;
  const Authority writer = share.writer_authority();
  const auto& own = share.company.writer();
  // The writer's device after a key replacement: same user and device, new keys.
  std::array<unsigned char, 32> seed{};
  seed[0] = 9;
  const DocumentSecret replaced =
      std::move(DocumentSecret::from_custodian(own.environment(), share.company.id, own.user_id(), own.device_id(),
                                               age::X25519Identity::generate(), seed))
          .value();
  AuthorityScope reattached = share.scope_for(own);
  reattached.generation = random_v4();
  const Authority other_generation = share.authority_of(reattached, share.grant);
  Uuid v1_transfer = random_v4();
  v1_transfer[6] = 0x1A;

  struct Case {
    const char* what;
    // The hook of the current authority and the flag it may set; the secret
    // and transfer id used.
    test::CopyHook on_copy;
    bool cancel_first;
    const DocumentSecret* secret;
    Uuid transfer;
    DocumentFailure failure;
  };
  const std::vector<Case> cases = {
      {"cancelled before", nullptr, true, &own, random_v4(), DocumentFailure::Cancelled},
      {"another generation is current",
       [&](int n, HeldAuthority& held, std::atomic<bool>&) {
         if (n == 0) held.replace(Authority::clone(other_generation));
       },
       false, &own, random_v4(), DocumentFailure::Changed},
      {"a version-1 transfer id", nullptr, false, &own, v1_transfer, DocumentFailure::Invalid},
      {"the writer's card was replaced", nullptr, false, &replaced, random_v4(), DocumentFailure::Refused},
      {"a reader's secret", nullptr, false, &share.company.devices[1], random_v4(), DocumentFailure::Refused},
      {"reattached while sealing",
       [&](int n, HeldAuthority& held, std::atomic<bool>&) {
         if (n == 1) held.replace(Authority::clone(other_generation));
       },
       false, &own, random_v4(), DocumentFailure::Changed},
      {"window closed while sealing",
       [&](int n, HeldAuthority&, std::atomic<bool>&) {
         if (n == 2) share.clock->advance(120'000);
       },
       false, &own, random_v4(), DocumentFailure::Expired},
      {"cancelled while sealing",
       [&](int n, HeldAuthority&, std::atomic<bool>& flag) {
         if (n == 2) flag = true;
       },
       false, &own, random_v4(), DocumentFailure::Cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    share.clock->set_wall(kStart);
    const auto flag = std::make_shared<std::atomic<bool>>(false);
    auto approved = approved_at(share, writer, 0, flag);
    test::HookedAuthority current(writer, c.on_copy, flag, c.cancel_first);
    EXPECT_EQ(failure_of(ApprovedSnapshot::encrypt_package(std::move(approved), *c.secret, current.held(), c.transfer)),
              c.failure);
  }
}

// cbor2 reads the package and its context, finds the context in canonical
// form with the commitment, transfer and thirty-day expiry where they
// belong; `age -d` opens the ciphertext it extracted with a reader's and
// with the recovery identity.
TEST(Outgoing, PackageMeetsCbor2AndAge) {
  test::Share share(3);
  const auto out = test::send(share, "# For everyone\n").value();
  const auto py = velmar::test::run_python({"-c",
                                            "import sys, cbor2\n"
                                            "p = cbor2.loads(bytes.fromhex(sys.argv[1]))\n"
                                            "c = cbor2.loads(p[0])\n"
                                            "print(len(p), len(c), cbor2.dumps(c, canonical=True) == p[0])\n"
                                            "print(c[10].hex(), c[4].hex(), c[11])\n"
                                            "print(p[2].hex())\n",
                                            velmar::test::to_hex(out.package())});
  ASSERT_TRUE(py) << "python3 with cbor2 did not run";
  const auto lines = velmar::test::lines_of(*py);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "3 15 True");
  EXPECT_EQ(lines[1], velmar::test::to_hex(Grant::commitment(share.grant).value()) + " " +
                          velmar::test::to_hex(out.context().transfer_id) + " " +
                          std::to_string(kStart + 2'592'000'000));
  const auto bytes = velmar::test::from_hex(lines[2]);
  const std::string ciphertext(bytes.begin(), bytes.end());

  velmar::test::AgeCli cli;
  const std::vector<const age::X25519Identity*> identities = {&share.company.devices[2].identity(),
                                                              &share.company.recovery};
  for (const age::X25519Identity* identity : identities) {
    const auto plain = cli.decrypt_with(ciphertext, identity->text().view());
    ASSERT_TRUE(plain) << "age refused a recipient's identity";
    const auto envelope = InnerEnvelope::decode_padded(*plain);
    ASSERT_TRUE(envelope.ok());
    EXPECT_EQ(envelope->content(), "# For everyone\n");
    EXPECT_EQ(envelope->name(), "shared.md");
    EXPECT_EQ(envelope->transfer_id(), out.context().transfer_id);
  }
}

}  // namespace
}  // namespace velmar::document_crypto
