// Grants: the refusals of validation in their order, and the commitment:
// free of the recipients' list order, bound to every field, and equal to
// the same layout hashed by python3's hashlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "document_crypto/grants.hpp"
#include "trust/python_peer.hpp"

namespace velmar::document_crypto {
namespace {

using test::failure_of;
using test::random_v4;

// Each case spoils a fresh copy of one good grant. Invalid is expected where a value is itself
// malformed (an id, a key, the recovery text). Refused is expected where well-formed values break
// a rule between them, such as a range, a count, a duplicate or a mismatch.
TEST(Grant, ValidationRefusals) {
  const test::Company company(4);
  const Grant good = test::grant_of(company);
  // The untouched grant has to pass first, otherwise a case could be refused for something it did
  // not change.
  ASSERT_TRUE(Grant::validate(good));
  // Builds a new device for a new random user of the same company. Appending one breaks no
  // duplicate or company rule, so only the number of recipients can decide in the 100 and 101
  // cases.
  const auto extra_card = [&] {
    const auto d = test::device(company.id, random_v4());
    return Recipient{d.public_part(), d.user_id()};
  };
  struct Case {
    const char* what;
    std::function<void(Grant&)> change;
    DocumentFailure failure;
  };
  // In a UUID the high half of byte 6 is the version and the top bits of byte 8 are the variant.
  // So 0x10 and 0x1F both read as version 1, and 0x40 (top bits 01) is outside the variant whose
  // top bits are 10. The cases near the end lean on the writer being the first recipient, which is
  // how the company lists its devices.
  const std::vector<Case> cases = {
      {"environment 2", [](Grant& g) { g.environment = 2; }, DocumentFailure::Refused},
      {"revision 0", [](Grant& g) { g.revision = 0; }, DocumentFailure::Refused},
      {"membership revision 0", [](Grant& g) { g.membership_revision = 0; }, DocumentFailure::Refused},
      {"package revision 0", [](Grant& g) { g.package_revision = 0; }, DocumentFailure::Refused},
      {"no recipients", [](Grant& g) { g.recipients.clear(); }, DocumentFailure::Refused},
      {"101 recipients",
       [&](Grant& g) {
         while (g.recipients.size() < 101) g.recipients.push_back(extra_card());
       },
       DocumentFailure::Refused},
      {"version-1 document id", [](Grant& g) { g.document_id[6] = 0x10; }, DocumentFailure::Invalid},
      {"company id of another variant", [](Grant& g) { g.company_id[8] = 0x40; }, DocumentFailure::Invalid},
      {"version-1 writer device", [](Grant& g) { g.writer_device_id[6] = 0x1F; }, DocumentFailure::Invalid},
      {"recovery in upper case",
       [](Grant& g) {
         // Only the letter case changes, so the refusal is about case alone. The lambda takes an
         // unsigned char because std::toupper is undefined for negative values.
         std::transform(g.recovery_recipient.begin(), g.recovery_recipient.end(), g.recovery_recipient.begin(),
                        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
       },
       DocumentFailure::Invalid},
      {"recipient user version 1", [](Grant& g) { g.recipients[2].user_id[6] = 0x10; }, DocumentFailure::Invalid},
      {"card with a small-order key",
       [](Grant& g) {
         // The key is cleared before its first byte is set, so the result is 1 followed by zeros
         // and nothing of the old key remains. Read as an Ed25519 point this is the identity,
         // whose order is one.
         g.recipients[2].card.signing_key = {};
         g.recipients[2].card.signing_key[0] = 1;
       },
       DocumentFailure::Invalid},
      {"card of another user", [](Grant& g) { g.recipients[1].card.user_id = random_v4(); }, DocumentFailure::Refused},
      {"card of another company", [](Grant& g) { g.recipients[1].card.company_id = random_v4(); },
       DocumentFailure::Refused},
      {"card of the other environment", [](Grant& g) { g.recipients[1].card.environment = 0; },
       DocumentFailure::Refused},
      {"device listed twice", [](Grant& g) { g.recipients[3].card.device_id = g.recipients[1].card.device_id; },
       DocumentFailure::Refused},
      {"signing key listed twice",
       [](Grant& g) { g.recipients[3].card.signing_key = g.recipients[1].card.signing_key; }, DocumentFailure::Refused},
      {"recipient text listed twice", [](Grant& g) { g.recipients[3].card.recipient = g.recipients[1].card.recipient; },
       DocumentFailure::Refused},
      {"recipient text is the recovery", [](Grant& g) { g.recovery_recipient = g.recipients[2].card.recipient; },
       DocumentFailure::Refused},
      {"writer without an entry", [](Grant& g) { g.recipients.erase(g.recipients.begin()); }, DocumentFailure::Refused},
      {"writer's device not listed", [](Grant& g) { g.writer_device_id = random_v4(); }, DocumentFailure::Refused},
      {"writer listed with another user's device",
       [](Grant& g) { g.writer_device_id = g.recipients[1].card.device_id; }, DocumentFailure::Refused},
      {"creator without an entry", [](Grant& g) { g.creator_user_id = random_v4(); }, DocumentFailure::Refused},
      // The first failing test decides: the revision is checked before the ids.
      {"revision 0 and a version-1 id",
       [](Grant& g) {
         // The bad id alone gives Invalid, as the version-1 document id case shows. Getting
         // Refused with both faults present therefore proves which check ran first.
         g.revision = 0;
         g.document_id[6] = 0x10;
       },
       DocumentFailure::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new clone for each case keeps one case's damage out of the next.
    Grant g = Grant::clone(good);
    c.change(g);
    EXPECT_EQ(failure_of(Grant::validate(g)), c.failure);
    // The commitment has to fail with the same reason as validation, so a grant that does not
    // validate yields no digest.
    EXPECT_EQ(failure_of(Grant::commitment(g)), c.failure);
  }
  // The creator only needs an entry among the recipients and may be someone other than the writer.
  // Here the third recipient is the creator while the first still writes.
  Grant creator_is_reader = Grant::clone(good);
  creator_is_reader.creator_user_id = good.recipients[2].user_id;
  // Four recipients plus 96 extra cards make exactly 100, the largest list accepted. Together with
  // the 101 case this pins the limit from both sides.
  Grant hundred = Grant::clone(good);
  while (hundred.recipients.size() < 100) hundred.recipients.push_back(extra_card());
  EXPECT_TRUE(Grant::validate(creator_is_reader));
  EXPECT_TRUE(Grant::validate(hundred));
}

// Order is tested first, by comparing digests of the same entries listed differently. After that,
// each table entry changes one thing and must give a different digest.
TEST(Grant, CommitmentIgnoresListOrderAndBindsEveryField) {
  const test::Company company(6);
  const Grant grant = test::grant_of(company);
  const Digest commitment = Grant::commitment(grant).value();

  // A fixed seed gives the same shuffles on each run with the same standard library, so a failing
  // round can be repeated.
  std::mt19937 shuffle(7);
  for (int round = 0; round < 5; ++round) {
    Grant reordered = Grant::clone(grant);
    // The shuffle may move the writer away from the front. The grant must still validate, because
    // the writer is found by its ids and not by its position.
    std::shuffle(reordered.recipients.begin(), reordered.recipients.end(), shuffle);
    EXPECT_EQ(Grant::commitment(reordered).value(), commitment) << "round " << round;
  }
  // A second device of one member: the two sort by device id.
  Grant two_devices = Grant::clone(grant);
  // This adds a second entry with the same user id, which the sort cannot separate by user alone.
  const auto second = test::device(company.id, grant.recipients[3].user_id);
  two_devices.recipients.push_back({second.public_part(), second.user_id()});
  Grant two_reversed = Grant::clone(two_devices);
  // Reversing guarantees that the two entries of that member swap places. If the sort stopped at
  // the user id, they could be hashed in either order and the digests could differ.
  std::reverse(two_reversed.recipients.begin(), two_reversed.recipients.end());
  EXPECT_EQ(Grant::commitment(two_devices).value(), Grant::commitment(two_reversed).value());

  // Another company supplies a recovery text that is well formed but different.
  const test::Company other(1);
  // The new card keeps the company and user of the third recipient, so swapping it in leaves a
  // valid grant.
  const auto replacement = test::device(company.id, grant.recipients[2].user_id);
  struct Case {
    const char* what;
    std::function<void(Grant&)> change;
  };
  // Each change has to leave a grant that validates, because the commitment of a refused grant
  // holds no value to compare.
  const std::vector<Case> cases = {
      {"environment",
       [](Grant& g) {
         g.environment = 0;
         // The cards must follow the grant, since a card of the other environment is refused.
         for (auto& r : g.recipients) r.card.environment = 0;
       }},
      {"document", [](Grant& g) { g.document_id = random_v4(); }},
      {"creator", [](Grant& g) { g.creator_user_id = g.recipients[1].user_id; }},
      {"revision", [](Grant& g) { ++g.revision; }},
      {"membership revision", [](Grant& g) { ++g.membership_revision; }},
      {"package revision", [](Grant& g) { ++g.package_revision; }},
      {"one recipient fewer", [](Grant& g) { g.recipients.pop_back(); }},
      {"a replaced card", [&](Grant& g) { g.recipients[2].card = replacement.public_part(); }},
      {"recovery", [&](Grant& g) { g.recovery_recipient = other.recovery_text(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Grant g = Grant::clone(grant);
    c.change(g);
    EXPECT_NE(Grant::commitment(g).value(), commitment);
  }
}

// The commitment, computed by python3 from the fields alone, with its own
// sort of the recipients.
TEST(Grant, CommitmentMatchesPythonHashlib) {
  const test::Company company(5);
  Grant grant = test::grant_of(company);
  // The eight bytes are all different, so a wrong byte order changes the hash. The package
  // revision below is the largest 64-bit value, which shows that the full unsigned range survives
  // the decimal text passed to Python.
  grant.revision = 0x0102030405060708;
  grant.membership_revision = 9;
  grant.package_revision = 0xFFFFFFFFFFFFFFFF;
  // The script reads its arguments by position: 0 is the environment, 1 to 5 the ids, 6 to 8 the
  // revisions, 9 the recovery text, and from 10 on four values for each recipient. The pushes
  // below must keep this order. The revisions are hashed as eight big-endian bytes, the recipient
  // count as one byte, and texts behind a two-byte length.
  std::vector<std::string> args = {
      "-c",
      "import sys, hashlib\n"
      "a = sys.argv[1:]\n"
      "h = lambda s: bytes.fromhex(s)\n"
      "out = b'Velmar document grant commitment\\0' + bytes([int(a[0])])\n"
      "out += b''.join(h(x) for x in a[1:6])\n"
      "out += b''.join(int(x).to_bytes(8, 'big') for x in a[6:9])\n"
      "rec = sorted((h(a[i]), h(a[i+1]), h(a[i+2]), a[i+3]) for i in range(10, len(a), 4))\n"
      "out += bytes([len(rec)])\n"
      "for u, d, k, t in rec: out += u + d + k + len(t).to_bytes(2, 'big') + t.encode()\n"
      "out += len(a[9]).to_bytes(2, 'big') + a[9].encode()\n"
      "print(hashlib.sha256(out).hexdigest())\n",
      std::to_string(grant.environment)};
  // Python joins the ids as they arrive, so this order is also the order in which they are hashed.
  for (const Uuid* id :
       {&grant.company_id, &grant.document_id, &grant.creator_user_id, &grant.writer_user_id, &grant.writer_device_id})
    args.push_back(velmar::test::to_hex(*id));
  for (const std::uint64_t r : {grant.revision, grant.membership_revision, grant.package_revision})
    args.push_back(std::to_string(r));
  // The recovery text is passed before the recipients so that they can form an open-ended tail,
  // yet the script hashes it after them.
  args.push_back(grant.recovery_recipient);
  // Recipients are passed in list order. Python sorts them as tuples, by user id and then by
  // device id.
  for (const auto& r : grant.recipients) {
    args.push_back(velmar::test::to_hex(r.user_id));
    args.push_back(velmar::test::to_hex(r.card.device_id));
    args.push_back(velmar::test::to_hex(r.card.signing_key));
    args.push_back(r.card.recipient);
  }
  const auto out = velmar::test::run_python(args);
  // A missing python3 fails the test instead of skipping it.
  ASSERT_TRUE(out) << "python3 did not run";
  EXPECT_EQ(velmar::test::lines_of(*out).at(0), velmar::test::to_hex(Grant::commitment(grant).value()));
}

}  // namespace
}  // namespace velmar::document_crypto
