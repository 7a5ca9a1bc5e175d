// The trust ledger record: what a minimal and a full record look like on
// the wire, and the refusals of damaged, reordered or padded records, each
// with a correct checksum so that the check that refuses is the one meant.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices.hpp"
#include "document_crypto/trust_ledger.hpp"

namespace velmar::document_crypto {
namespace {

using test::random_v4;

constexpr std::uint64_t kExpires = 1'900'000'000'000;

using test::card_of;

// The members are initialised in the order they are declared and each builds on earlier ones: the
// local device needs the company, and the scope and the card need the device. Reordering them
// would read members not yet built.
struct World {
  Uuid company = random_v4();
  DocumentSecret local = test::device(company, random_v4());
  DocumentKeyScope scope =
      DocumentKeyScope::make(kProduction, company, local.user_id(), local.device_id()).value();
  CardBytes local_card = local.sign_document_card();

  Ledger one_entry() const {
    Ledger ledger = Ledger::fresh();
    // The encoder refuses revision 0, so a fresh ledger must be given a revision before it can be
    // written.
    ledger.revision = 1;
    add(ledger, local);
    return ledger;
  }
  static void add(Ledger& ledger, const DocumentSecret& secret) {
    const DocumentCard card = card_of(secret);
    // The key comes from the card's own user and device ids. emplace leaves an existing entry
    // alone, so adding the same device twice does not raise the count.
    ledger.entries.emplace(PinKey{card.keys.user_id, card.keys.device_id}, Pin{card, kExpires, PinState::Active});
  }
  std::string encode(const Ledger& ledger) const { return encode_ledger(scope, local_card, ledger).value(); }
  Result<Ledger, TrustFailure> decode(std::string_view bytes) const { return decode_ledger(scope, local_card, bytes); }
};

// Gives the damaged body a correct checksum again.
std::string resealed(std::string record) {
  // The last 32 bytes are always cut and replaced, so the length stays the same and any damage
  // must lie before them. A 398-byte record keeps its first 366 bytes and gets a new checksum over
  // those.
  record.resize(record.size() - 32);
  return record + std::string(as_chars(ledger_checksum(record)));
}

TEST(TrustLedgerRecord, SmallestAndFullRecordsReadBackAsWritten) {
  World w;
  const Ledger small = w.one_entry();
  const std::string bytes = w.encode(small);
  // One entry and no recovery pin: 144 bytes before the entries, 221 for the entry, 1 for the
  // recovery flag and 32 for the checksum make 398.
  EXPECT_EQ(bytes.size(), 398u);
  EXPECT_EQ(bytes.substr(0, 4), "VLDT");
  EXPECT_EQ(w.decode(bytes).value(), small);

  Ledger full = small;
  while (full.entries.size() < kLedgerMaxEntries) World::add(full, test::device(w.company, random_v4()));
  full.recovery = RecoveryPin{test::Company(0).recovery_text(), kExpires};
  // One retired entry makes the round trip cover both pin states used here, since add() writes
  // active pins.
  full.entries.begin()->second.state = PinState::Retired;
  const std::string full_bytes = w.encode(full);
  // The 177 bytes are the fixed part, 144 + 1 + 32. A hundred entries and the 70 bytes that a
  // recovery pin adds bring the record to 22,347.
  EXPECT_EQ(full_bytes.size(), 177u + 221u * 100u + 70u);
  EXPECT_EQ(w.decode(full_bytes).value(), full);

  // The encoder answers Invalid for the 101st entry, whereas the reader answers LimitReached for a
  // count of 101, so the two sides are tested apart.
  Ledger too_many = full;
  World::add(too_many, test::device(w.company, random_v4()));
  EXPECT_EQ(encode_ledger(w.scope, w.local_card, too_many).error(), TrustFailure::Invalid);
  Ledger never_stored = small;
  never_stored.revision = 0;
  EXPECT_EQ(encode_ledger(w.scope, w.local_card, never_stored).error(), TrustFailure::Invalid);
}

TEST(TrustLedgerRecord, DamagedRecordsAreRefusedByTheCheckMeant) {
  World w;
  const DocumentSecret other = test::device(w.company, random_v4());
  Ledger two = w.one_entry();
  World::add(two, other);
  const std::string two_bytes = w.encode(two);
  const std::string small = w.encode(w.one_entry());
  // Entries start at byte 144 and are 221 bytes each, so the second begins at 365. In a record
  // with a single entry that same byte is the recovery flag.
  const std::size_t first = 144, second = 144 + 221;

  struct Case {
    const char* name;
    std::function<std::string()> record;
    TrustFailure expected;
  };
  // In these records the ledger id starts at byte 86, the revision fills bytes 102 to 109 and byte
  // 143 ends the count. Within an entry the state is at 212 and the expiry at 213 to 220. Writing
  // 0x10 to byte 6 of the id sets its UUID version to 1. A count of 101 in a one-entry record must
  // give LimitReached, so the count is judged before the missing entries are noticed. Only the
  // wrong checksum case is left unsealed.
  const std::vector<Case> cases = {
      {"397 bytes", [&] { return resealed(small.substr(0, 396) + std::string(small.substr(397))); }, TrustFailure::Invalid},
      {"32,769 bytes", [&] { return resealed(small + std::string(32'769 - small.size(), '\0')); }, TrustFailure::Invalid},
      {"a wrong checksum", [&] { auto r = small; r.back() ^= 1; return r; }, TrustFailure::Invalid},
      {"count 0", [&] { auto r = small; r[143] = 0; return resealed(r); }, TrustFailure::LimitReached},
      {"count 101", [&] { auto r = small; r[143] = 101; return resealed(r); }, TrustFailure::LimitReached},
      {"revision 0", [&] { auto r = small; std::fill(r.begin() + 102, r.begin() + 110, '\0'); return resealed(r); },
       TrustFailure::Invalid},
      {"an id of version 1", [&] { auto r = small; r[86 + 6] = 0x10; return resealed(r); }, TrustFailure::Invalid},
      {"entries swapped",
       [&] {
         auto r = two_bytes;
         const std::string a = r.substr(first, 221), b = r.substr(second, 221);
         // Both entries are the same size, so the first replacement does not shift the second.
         // Each entry stays valid by itself and only their order is wrong.
         r.replace(first, 221, b).replace(second, 221, a);
         return resealed(r);
       },
       TrustFailure::Invalid},
      {"an entry repeated",
       [&] { auto r = two_bytes; r.replace(second, 221, r.substr(first, 221)); return resealed(r); }, TrustFailure::Invalid},
      {"state 2", [&] { auto r = small; r[first + 212] = 2; return resealed(r); }, TrustFailure::Invalid},
      {"expiry 0", [&] { auto r = small; std::fill(r.begin() + first + 213, r.begin() + first + 221, '\0'); return resealed(r); },
       TrustFailure::Invalid},
      {"a damaged card", [&] { auto r = small; r[first + 100] ^= 1; return resealed(r); }, TrustFailure::Invalid},
      {"recovery flag 2", [&] { auto r = small; r[365] = 2; return resealed(r); }, TrustFailure::Invalid},
      {"a trailing byte", [&] { auto r = small; r.insert(r.size() - 32, 1, '\0'); return resealed(r); }, TrustFailure::Invalid},
      {"another scope's prefix", [&] { auto r = small; r[5] = kStaging; return resealed(r); }, TrustFailure::Invalid},
  };
  for (const auto& c : cases) {
    const auto answer = w.decode(c.record());
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.expected) << c.name;
  }
}

TEST(TrustLedgerRecord, ContentsTheLedgerMayNotHoldAreRefused) {
  World w;
  const DocumentSecret other = test::device(w.company, random_v4());
  struct Case {
    const char* name;
    std::function<Ledger()> ledger;
  };
  const std::vector<Case> cases = {
      {"no card of the local device",
       [&] {
         Ledger l = Ledger::fresh();
         l.revision = 1;
         World::add(l, other);
         return l;
       }},
      {"a recovery recipient that an entry's card also names",
       [&] {
         Ledger l = w.one_entry();
         // The local device's card is already in the ledger, so its own recipient is one that an
         // entry names.
         l.recovery = RecoveryPin{age::recipient_text(w.local.identity().recipient()), kExpires};
         return l;
       }},
      {"a card of another company",
       [&] {
         Ledger l = w.one_entry();
         World::add(l, test::device(random_v4(), random_v4()));
         return l;
       }},
      {"a device id under two users",
       [&] {
         Ledger l = w.one_entry();
         std::array<unsigned char, 32> seed{};
         // The twin takes the other device's id under a new user. The two keys therefore differ
         // and both entries land in the ledger, leaving the repeated device id as the thing to
         // refuse.
         DocumentSecret twin = DocumentSecret::from_custodian(1, w.company, random_v4(), other.device_id(),
                                                             age::X25519Identity::generate(), seed)
                                   .value();
         World::add(l, other);
         World::add(l, twin);
         return l;
       }},
  };
  for (const auto& c : cases) {
    // Written past the encoder, which does not judge the contents: the reader must.
    const auto bytes = encode_ledger(w.scope, w.local_card, c.ledger());
    ASSERT_TRUE(bytes) << c.name;
    const auto answer = w.decode(*bytes);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), TrustFailure::Invalid) << c.name;
  }
}

TEST(TrustLedgerRecord, TheMarkerNamesScopeCardAndLedger) {
  World w;
  const Ledger ledger = w.one_entry();
  const LedgerMarker marker = ledger_marker(w.scope, w.local_card, ledger.id);
  EXPECT_EQ(as_chars(marker).substr(0, 5), std::string_view("VLDI\x01", 5));
  // The marker sets five bytes of its own before the 86-byte prefix, so the ledger id starts at 91
  // here and at 86 in a record.
  EXPECT_EQ(as_chars(marker).substr(5, 86), as_chars(ledger_prefix(w.scope, w.local_card)));
  EXPECT_EQ(as_chars(marker).substr(91), as_chars(ledger.id));
}

}  // namespace
}  // namespace velmar::document_crypto
