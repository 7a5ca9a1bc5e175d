// The trust record against an independent writer (record_peer.py): the same
// bytes for the same ledger, and the decoder's answer to records that are
// wrong in one way each, with a valid checksum unless the fault is in it.
#include "trust/trust_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_paths.hpp"
#include "trust/ed25519.hpp"
#include "trust/python_peer.hpp"

namespace velmar::trust {
namespace {

using nlohmann::json;
using test::to_hex;
using Bytes = std::vector<std::uint8_t>;

// Bytes 6 and 8 carry the version and variant that the record format insists on: uuid(0x90, 1)
// starts 90 01, with 40 in byte 6 and 81 in byte 8. Byte 1 holds b whole, so ids with different b
// never collide.
Uuid uuid(std::uint8_t a, std::uint8_t b = 0) {
  Uuid id;
  id.fill(a);
  id[1] = b;
  id[6] = 0x40 | (a & 0x0f);
  id[8] = 0x80 | (b & 0x3f);
  return id;
}

PublicKey key_of(std::uint8_t n) {
  Seed seed;
  seed.fill(n);
  return SigningKey::from_seed(seed)->public_key();
}

const Uuid company = uuid(0x11);

// The key must stay the one ledger_of stores for the own pair; a different one there is refused as
// VerificationChanged.
LocalTrustScope local_scope() { return {Environment::production, company, uuid(0x22), uuid(0x33), key_of(1)}; }

// The scope goes in twice, as the map key and as the entry's identity, because the encoder refuses
// an entry where the two differ. Generation and expiry are constants, not taken from the clock, so
// the encoded bytes are the same on each run.
void add_pair(Ledger& ledger, const TrustScope& key, const PublicKey& public_key) {
  ledger.pairs[key] = PairEntry{public_key, 3, 1'900'000'000'000, key, false};
}

// The local device, `peers` other devices and `retained` carried entries.
Ledger ledger_of(std::size_t peers, std::size_t retained) {
  const auto scope = local_scope();
  Ledger ledger;
  add_pair(ledger, scope.pair_key(), scope.public_key);
  // Users repeat after seven peers while devices do not: peers 0 and 7 share user 0x40 and differ
  // in byte 1 of the device id. Larger ledgers therefore need ordering by device within a user.
  // Seeds start at 2, clear of the local key.
  for (std::size_t i = 0; i < peers; ++i)
    add_pair(ledger, {scope.environment, company, uuid(0x40 + i % 7), uuid(0x90, static_cast<std::uint8_t>(i))},
             key_of(static_cast<std::uint8_t>(2 + i)));
  // With two or more peers the last entry in map order is revoked, so both values of the flag
  // reach the encoder and the decoder.
  if (peers > 1) std::prev(ledger.pairs.end())->second.revoked = true;
  // Two neighbouring entries share an id and differ in kind: three entries get ids 0, 0, 1 with
  // kinds 0, 1, 0 and stamps 1000 to 1002. Stamps start above zero because a zero stamp is
  // refused.
  for (std::size_t i = 0; i < retained; ++i)
    ledger.retained[{scope.environment, company, uuid(0x50, static_cast<std::uint8_t>(i / 2)),
                     static_cast<std::uint8_t>(i % 2)}] = 1000 + i;
  return ledger;
}

// A first revision has nothing before it and must carry an all-zero digest; a later one must carry
// a digest that is not zero. The encoder checks no more than that here, so any filler byte will
// do.
Digest previous_of(std::uint64_t revision) {
  Digest d{};
  if (revision > 1) d.fill(0xab);
  return d;
}

// What record_peer.py writes for this ledger.
json describe(const LocalTrustScope& scope, const Uuid& id, std::uint64_t revision, const Ledger& ledger) {
  // Byte fields travel as hex because JSON has no byte type. Entries are listed in the ledger's
  // own order, and cases that swap or drop some of them rely on the writer keeping the order it is
  // given unless "sort" is set.
  json d = {{"environment", static_cast<int>(scope.environment)},
            {"company", to_hex(scope.company)},
            {"user", to_hex(scope.user)},
            {"device", to_hex(scope.device)},
            {"public_key", to_hex(scope.public_key)},
            {"record_id", to_hex(id)},
            {"revision", revision},
            {"previous", to_hex(previous_of(revision))},
            {"pairs", json::array()},
            {"retained", json::array()}};
  for (const auto& [key, entry] : ledger.pairs)
    d["pairs"].push_back({{"user", to_hex(key.user)},
                          {"device", to_hex(key.device)},
                          {"key", to_hex(entry.public_key)},
                          {"generation", entry.generation},
                          {"expires_at", entry.expires_at},
                          {"revoked", entry.revoked ? 1 : 0}});
  for (const auto& [key, stamp] : ledger.retained)
    d["retained"].push_back({{"id", to_hex(key.id)}, {"kind", key.kind}, {"stamp", stamp}});
  return d;
}

// One python run serves the whole batch: a description is one JSON argument and comes back as one
// line of hex, in the same order. Failures are noted with EXPECT, since ASSERT cannot be used in a
// function that returns a value, so callers must check the size before they index the result.
std::vector<Bytes> python_records(const std::vector<json>& descriptions) {
  std::vector<std::string> args = {(std::filesystem::path(test::source_dir()) / "tests/trust/record_peer.py").string()};
  for (const auto& d : descriptions) args.push_back(d.dump());
  const auto out = test::run_python(args);
  EXPECT_TRUE(out) << "record_peer.py did not run";
  std::vector<Bytes> records;
  for (const auto& line : test::lines_of(out.value_or(""))) records.push_back(test::from_hex(line));
  EXPECT_EQ(records.size(), descriptions.size());
  return records;
}

const Uuid record_id = uuid(0x77, 0x01);

TEST(TrustRecord, EncodesAsTheIndependentWriterAndDecodesBack) {
  struct Shape {
    std::size_t peers, retained;
    std::uint64_t revision;
  };
  // Peers are counted without the local device, so 63 of them fill the limit of 64 pairs; 128 is
  // the limit for retained entries. Revisions of 1 and above 1 both appear, to cover an empty and
  // a filled previous digest.
  const std::vector<Shape> shapes = {{0, 0, 1}, {1, 0, 2}, {5, 3, 7}, {63, 128, 1}, {63, 0, 9}};
  const auto scope = local_scope();
  std::vector<json> descriptions;
  std::vector<Bytes> ours;
  for (const auto& s : shapes) {
    const Ledger ledger = ledger_of(s.peers, s.retained);
    auto encoded = encode(scope, record_id, s.revision, previous_of(s.revision), ledger);
    ASSERT_TRUE(encoded) << encoded.error().message();
    ours.push_back(*encoded);
    json d = describe(scope, record_id, s.revision, ledger);
    // The writer sorts by the wire fields itself, from reversed input.
    std::reverse(d["pairs"].begin(), d["pairs"].end());
    std::reverse(d["retained"].begin(), d["retained"].end());
    d["sort"] = true;
    descriptions.push_back(d);
  }
  const auto theirs = python_records(descriptions);
  ASSERT_EQ(theirs.size(), shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ours[i], theirs[i]);
    EXPECT_EQ(ours[i].size(), record_length(shapes[i].peers + 1, shapes[i].retained));
    // The decoder is given the independent writer's bytes, so an error shared by encode and decode
    // cannot hide itself in a round trip.
    const auto decoded = decode(scope, theirs[i]);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->ledger, ledger_of(shapes[i].peers, shapes[i].retained));
    EXPECT_EQ(decoded->record_id, record_id);
    EXPECT_EQ(decoded->revision, shapes[i].revision);
  }
  // The local device alone, first revision: 178 + 81 bytes.
  EXPECT_EQ(ours[0].size(), 259u);
}

TEST(TrustRecord, EachRecordIsChainedToTheOneItReplaces) {
  const auto scope = local_scope();
  const auto first = encode(scope, record_id, 1, Digest{}, ledger_of(0, 0));
  ASSERT_TRUE(first);
  // The link is the plain SHA-256 of the whole encoded record, its checksum included. The caller
  // passes it to encode for the next revision.
  const Digest link = digest(*first);
  EXPECT_EQ(link, sha256(*first));
  const auto second = encode(scope, record_id, 2, link, ledger_of(1, 1));
  ASSERT_TRUE(second);
  // The previous digest sits at a fixed place in the header, bytes 110 to 141. Moving a field in
  // front of it breaks this check and the stored format with it.
  EXPECT_TRUE(std::equal(link.begin(), link.end(), second->begin() + 110));
  const auto decoded = decode(scope, *second);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->revision, 2u);
  EXPECT_NE(digest(*second), link);
}

// A ledger the encoder must refuse, each wrong in one way.
TEST(TrustRecord, EncodeRefusals) {
  const auto scope = local_scope();
  // Names the first peer that ledger_of makes, so the cases below change an entry that exists. If
  // the two drifted apart, operator[] would insert an empty entry with several faults at once and
  // a case could pass for the wrong reason.
  const auto peer = [&] { return TrustScope{scope.environment, company, uuid(0x40), uuid(0x90)}; };
  struct Case {
    const char* name;
    std::function<void(Ledger&, std::uint64_t& revision, Digest& previous, Uuid& id)> change;
    ChatErrorKind error;
  };
  const std::vector<Case> cases = {
      {"revision 0", [](Ledger&, auto& r, auto& p, auto&) { r = 0; p = Digest{}; }, ChatErrorKind::InvalidKey},
      {"record id not version 4", [](Ledger&, auto&, auto&, Uuid& id) { id[6] = 0x10; }, ChatErrorKind::InvalidKey},
      {"revision 1 with a previous digest", [](Ledger&, auto& r, auto&, auto&) { r = 1; }, ChatErrorKind::InvalidKey},
      {"revision 2 without one", [](Ledger&, auto&, auto& p, auto&) { p = Digest{}; }, ChatErrorKind::InvalidKey},
      {"65 pairs", [](Ledger& l, auto&, auto&, auto&) { l = ledger_of(64, 0); }, ChatErrorKind::InvalidKey},
      {"129 retained", [](Ledger& l, auto&, auto&, auto&) { l = ledger_of(1, 129); }, ChatErrorKind::InvalidKey},
      {"own pair missing", [&](Ledger& l, auto&, auto&, auto&) { l.pairs.erase(scope.pair_key()); },
       ChatErrorKind::Unverified},
      {"own pair with another key",
       [&](Ledger& l, auto&, auto&, auto&) { l.pairs[scope.pair_key()].public_key = key_of(9); },
       ChatErrorKind::VerificationChanged},
      {"peer with the identity point as key",
       [&](Ledger& l, auto&, auto&, auto&) { l.pairs[peer()].public_key = PublicKey{1}; }, ChatErrorKind::InvalidKey},
      {"peer whose identity is another key",
       [&](Ledger& l, auto&, auto&, auto&) { l.pairs[peer()].identity.device = uuid(0x91); },
       ChatErrorKind::InvalidKey},
      {"peer of another company",
       [&](Ledger& l, auto&, auto&, auto&) {
         // The foreign scope goes through add_pair, so key, identity, generation and expiry all
         // agree and the company is the single fault.
         auto key = peer();
         key.company = uuid(0x12);
         add_pair(l, key, key_of(5));
       },
       ChatErrorKind::InvalidKey},
      {"peer device not version 4",
       [&](Ledger& l, auto&, auto&, auto&) {
         auto key = peer();
         // Byte 8 holds the variant bits, which must be binary 10; 0x10 clears the top one while
         // the version in byte 6 stays 4.
         key.device[8] = 0x10;
         add_pair(l, key, key_of(5));
       },
       ChatErrorKind::InvalidKey},
      {"generation 0", [&](Ledger& l, auto&, auto&, auto&) { l.pairs[peer()].generation = 0; },
       ChatErrorKind::InvalidKey},
      {"expiry 0", [&](Ledger& l, auto&, auto&, auto&) { l.pairs[peer()].expires_at = 0; }, ChatErrorKind::InvalidKey},
      {"retained of another company",
       [&](Ledger& l, auto&, auto&, auto&) { l.retained[{scope.environment, uuid(0x12), uuid(0x60), 0}] = 1; },
       ChatErrorKind::InvalidSetup},
      {"retained stamp 0", [&](Ledger& l, auto&, auto&, auto&) { l.retained.begin()->second = 0; },
       ChatErrorKind::InvalidSetup},
      {"retained kind 2",
       [&](Ledger& l, auto&, auto&, auto&) { l.retained[{scope.environment, company, uuid(0x60), 2}] = 1; },
       ChatErrorKind::InvalidSetup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger = ledger_of(1, 1);
    // The starting point is revision 2 with a filled digest, a valid combination. The two digest
    // cases can then break the rule by changing one side: revision back to 1, or digest to zero.
    std::uint64_t revision = 2;
    Digest previous = previous_of(2);
    Uuid id = record_id;
    c.change(ledger, revision, previous, id);
    const auto encoded = encode(scope, id, revision, previous, ledger);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error(), ChatError{c.error});
  }
}

// A record the decoder must refuse: the description is edited before the
// independent writer writes it, then bytes may be cut from what it wrote.
TEST(TrustRecord, DecodeRefusals) {
  const auto scope = local_scope();
  // For cases whose fault is already in the description: the record is decoded once, exactly as
  // the writer wrote it, with a checksum that matches the fault.
  const auto one = [](const Bytes& b) { return std::vector<Bytes>{b}; };
  // For cases whose fault is made in the finished bytes: the description stays valid and the
  // checksum no longer fits.
  const auto keep = [](json&) {};
  struct Case {
    const char* name;
    std::function<void(json&)> shape;
    std::function<std::vector<Bytes>(const Bytes&)> cut;
    ChatErrorKind error;
  };
  // A pair that is valid by itself, with the smallest generation and expiry that are accepted.
  // User 0x7e lies above the ledger's users, 0x22 and 0x40 to 0x46, so a pair appended with it
  // stays in order and the count is all that is wrong.
  const auto pair_with = [](int user, int device, const PublicKey& key) {
    return json{{"user", to_hex(uuid(user))},
                {"device", to_hex(uuid(0x90, device))},
                {"key", to_hex(key)},
                {"generation", 1},
                {"expires_at", 1},
                {"revoked", 0}};
  };
  // The expected kinds follow the part at fault. Header, pair and length faults are InvalidKey,
  // and so is a malformed retained id; a bad retained kind, stamp or order is InvalidSetup. A
  // sound table without the own pair is Unverified, and one with a different own key is
  // VerificationChanged.
  const std::vector<Case> cases = {
      {"a flipped byte anywhere", keep,
       [](const Bytes& b) {
         std::vector<Bytes> out;
         // Flips the lowest and the highest bit of each byte in turn, so a record of n bytes gives
         // 2n variants, the checksum's own bytes among them. InvalidKey is expected even where the
         // flip lands in the own key, so the checksum has to be judged before the fields.
         for (std::size_t i = 0; i < b.size(); ++i)
           for (std::uint8_t bit : {0x01, 0x80}) {
             out.push_back(b);
             out.back()[i] ^= bit;
           }
         return out;
       },
       ChatErrorKind::InvalidKey},
      {"a truncated record", keep,
       [](const Bytes& b) {
         std::vector<Bytes> out;
         // Runs from the empty record up to one byte short; the full length is left out because
         // that record is valid.
         for (std::size_t n = 0; n < b.size(); ++n) out.emplace_back(b.begin(), b.begin() + n);
         return out;
       },
       ChatErrorKind::InvalidKey},
      {"a 65th pair",
       [&](json& d) { d["pairs"].push_back(pair_with(0x7e, 1, key_of(99))); }, one, ChatErrorKind::InvalidKey},
      {"a 129th retained entry",
       [&](json& d) { d["retained"].push_back({{"id", to_hex(uuid(0x7e))}, {"kind", 0}, {"stamp", 1}}); }, one,
       ChatErrorKind::InvalidKey},
      {"16 KiB + 1 bytes", [](json& d) { d["pad_to"] = 16385; }, one, ChatErrorKind::InvalidKey},
      {"16 KiB of trailing bytes", [](json& d) { d["pad_to"] = 16384; }, one, ChatErrorKind::InvalidKey},
      {"pairs swapped", [](json& d) { std::swap(d["pairs"][0], d["pairs"][1]); }, one, ChatErrorKind::InvalidKey},
      {"a pair twice", [](json& d) { d["pairs"][1] = d["pairs"][0]; }, one, ChatErrorKind::InvalidKey},
      {"a small-order pair key", [](json& d) { d["pairs"][1]["key"] = to_hex(PublicKey{1}); }, one,
       ChatErrorKind::InvalidKey},
      {"a pair key off the curve", [](json& d) { d["pairs"][1]["key"] = to_hex(PublicKey{2}); }, one,
       ChatErrorKind::InvalidKey},
      {"a pair key not in canonical form",
       [](json& d) {
         PublicKey plus_p;
         plus_p.fill(0xff);
         // The field prime is 2^255 - 19, in little-endian bytes ed, thirty times ff, then 7f.
         // Adding 3 turns the first byte into f0 without a carry. Code that reduces the number
         // first would read it as y = 3, so the decoder has to refuse the encoding itself.
         plus_p[0] = 0xed + 3;  // y = 3 written as 3 + p
         plus_p[31] = 0x7f;
         d["pairs"][1]["key"] = to_hex(plus_p);
       },
       one, ChatErrorKind::InvalidKey},
      {"generation 0", [](json& d) { d["pairs"][1]["generation"] = 0; }, one, ChatErrorKind::InvalidKey},
      {"expiry 0", [](json& d) { d["pairs"][1]["expires_at"] = 0; }, one, ChatErrorKind::InvalidKey},
      {"revoked byte 2", [](json& d) { d["pairs"][1]["revoked"] = 2; }, one, ChatErrorKind::InvalidKey},
      {"a pair user not version 4", [](json& d) { d["pairs"].back()["user"] = std::string(32, 'f'); }, one,
       ChatErrorKind::InvalidKey},
      {"revision 0", [](json& d) { d["revision"] = 0; }, one, ChatErrorKind::InvalidKey},
      {"revision 1 with a previous digest", [](json& d) { d["revision"] = 1; }, one, ChatErrorKind::InvalidKey},
      {"revision 2 without one", [](json& d) { d["previous"] = std::string(64, '0'); }, one,
       ChatErrorKind::InvalidKey},
      {"record id not version 4", [](json& d) { d["record_id"] = std::string(32, '0'); }, one,
       ChatErrorKind::InvalidKey},
      {"no pairs", [](json& d) { d["pairs"] = json::array(); }, one, ChatErrorKind::InvalidKey},
      {"a count beyond the entries", [](json& d) { d["pair_count"] = d["pairs"].size() + 1; }, one,
       ChatErrorKind::InvalidKey},
      {"another environment's header", [](json& d) { d["environment"] = 0; }, one, ChatErrorKind::InvalidKey},
      {"another device key's header", [](json& d) { d["public_key"] = to_hex(key_of(9)); }, one,
       ChatErrorKind::InvalidKey},
      {"a retained id not version 4", [](json& d) { d["retained"][0]["id"] = std::string(32, '0'); }, one,
       ChatErrorKind::InvalidKey},
      {"a retained kind 2", [](json& d) { d["retained"].back()["kind"] = 2; }, one, ChatErrorKind::InvalidSetup},
      {"a retained stamp 0", [](json& d) { d["retained"][0]["stamp"] = 0; }, one, ChatErrorKind::InvalidSetup},
      {"retained entries swapped", [](json& d) { std::swap(d["retained"][0], d["retained"][1]); }, one,
       ChatErrorKind::InvalidSetup},
      {"the own pair missing",
       [&](json& d) {
         auto& pairs = d["pairs"];
         for (auto it = pairs.begin(); it != pairs.end(); ++it)
           if ((*it)["device"] == to_hex(scope.device)) {
             // Erasing invalidates the iterator, so the loop must end here. The other pairs keep
             // their order, which leaves the missing one as the sole fault.
             pairs.erase(it);
             break;
           }
       },
       one, ChatErrorKind::Unverified},
      {"the own pair with another key",
       [&](json& d) {
         // The replacement is a well-formed key, so the refusal is about the mismatch with the
         // scope and not about the key itself.
         for (auto& p : d["pairs"])
           if (p["device"] == to_hex(scope.device)) p["key"] = to_hex(key_of(9));
       },
       one, ChatErrorKind::VerificationChanged},
  };

  // 63 peers and 128 retained entries: the limits themselves are accepted.
  const Ledger full = ledger_of(63, 128);
  // The accepted record goes first, so the record for cases[i] is at index i + 1 below.
  std::vector<json> descriptions = {describe(scope, record_id, 2, full)};
  for (const auto& c : cases) {
    // Small cases start from a small ledger; the count limits from a full one.
    const std::string name = c.name;
    // The small ledger has four pairs and two retained entries, enough for the swaps. The local
    // device sorts first, so pairs[1] is a peer and a bad key there is InvalidKey, not a changed
    // own key. Its two retained entries share an id, so swapping them breaks the order by kind.
    json d = describe(scope, record_id, 2,
                      name == "a 65th pair" || name == "a 129th retained entry" ? full : ledger_of(3, 2));
    c.shape(d);
    descriptions.push_back(d);
  }
  const auto records = python_records(descriptions);
  ASSERT_EQ(records.size(), cases.size() + 1);
  // Checked before the refusals: with 64 pairs and 128 entries accepted, the two count cases can
  // only fail because of the one entry added.
  const auto limits = decode(scope, records[0]);
  ASSERT_TRUE(limits) << limits.error().message();
  EXPECT_EQ(limits->ledger.pairs.size(), 64u);
  EXPECT_EQ(limits->ledger.retained.size(), 128u);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // A case may yield many records, and the expected error has to hold for each of them; the size
    // in the message tells which cut was at fault.
    for (const Bytes& record : c.cut(records[i + 1])) {
      const auto decoded = decode(scope, record);
      ASSERT_FALSE(decoded) << record.size() << " bytes";
      ASSERT_EQ(decoded.error(), ChatError{c.error}) << decoded.error().message();
    }
  }
}

TEST(TrustRecord, RefusalsShowTheirFixedSentences) {
  const auto scope = local_scope();
  Ledger ledger = ledger_of(0, 0);
  EXPECT_EQ(encode(scope, record_id, 0, Digest{}, ledger).error().message(), "The peer key is invalid.");
  // The ledger is carried from step to step: emptied, it lacks the own pair; then the own pair
  // comes back with key 9. The last step needs a fresh ledger, because the wrong own key would be
  // a second fault beside the zero stamp.
  ledger.pairs.clear();
  EXPECT_EQ(encode(scope, record_id, 1, Digest{}, ledger).error().message(), "This device has not been verified.");
  add_pair(ledger, scope.pair_key(), key_of(9));
  EXPECT_EQ(encode(scope, record_id, 1, Digest{}, ledger).error().message(),
            "The device verification changed. Reconnect after verifying it.");
  ledger = ledger_of(0, 1);
  ledger.retained.begin()->second = 0;
  EXPECT_EQ(encode(scope, record_id, 1, Digest{}, ledger).error().message(), "The peer setup could not be verified.");
}

}  // namespace
}  // namespace velmar::trust
