/*
 * Turns a device's trust ledger into one binary record and back, and builds the marker that
 * carries the ledger's id. Encoding writes a fixed header, the entries in key order, an optional
 * recovery part and a closing checksum. Decoding checks the size, the checksum and the scope
 * prefix before it parses a field, then encodes its result again and compares. Both directions
 * share the prefix and checksum helpers and the offsets below, so a layout change has to reach
 * both. The previous hash is only carried through here, not compared with an earlier record.
 */
#include "document_crypto/trust_ledger.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "support/utf8.hpp"

namespace velmar::document_crypto {
namespace {

constexpr std::string_view kRecordMagic = "VLDT", kMarkerMagic = "VLDI";
// Goes into both record and marker; decoding compares it as part of the prefix, so raising it
// makes every record already stored Invalid.
constexpr unsigned char kLedgerVersion = 1;
// Hashed before the record, used for this checksum only.
constexpr std::string_view kLedgerChecksumTag{"Velmar document trust ledger record v1.\0", 40};
// The length is spelled out because a view made from the bare literal would end before the zero
// byte: 39 characters and the zero make 40.
static_assert(kLedgerChecksumTag.size() == 40 && kLedgerChecksumTag.back() == 0);

// Each offset is the one before plus that field's size: 86 + 16 for the id, + 8 for the revision,
// + 32 for the previous hash, + 2 for the count gives 144.
constexpr std::size_t kLedgerIdAt = 86, kLedgerRevisionAt = 102, kLedgerPreviousAt = 110, kLedgerCountAt = 142, kLedgerEntriesAt = 144;
constexpr std::size_t kLedgerCardBytes = std::tuple_size_v<CardBytes>, kLedgerEntryBytes = kLedgerCardBytes + 1 + 8;
constexpr std::size_t kLedgerRecipientBytes = 62, kLedgerChecksumBytes = 32;
// A card takes 212 bytes, so an entry takes 212 + 1 + 8 = 221. The smallest record has one entry
// and a zero recovery flag: 144 + 221 + 1 + 32 = 398, which must stay equal to kLedgerMinBytes.
static_assert(kLedgerEntryBytes == 221 && kLedgerEntriesAt + kLedgerEntryBytes + 1 + kLedgerChecksumBytes == 398);

constexpr auto kLedgerInvalid = TrustFailure::Invalid;

// Most significant byte first: 258 ends in the bytes 01 02.
void put_ledger_u64(std::string& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Reads eight bytes without a length check, so the caller has to know they are there. The cast
// keeps a byte such as 0xFF from being sign-extended over the bytes already read.
std::uint64_t get_ledger_u64(std::string_view at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(at[i]);
  return value;
}

template <std::size_t N>
std::array<unsigned char, N> take_ledger_bytes(std::string_view at) {
  std::array<unsigned char, N> out;
  std::memcpy(out.data(), at.data(), N);
  return out;
}

}  // namespace

Ledger Ledger::fresh() {
  Ledger ledger;
  randombytes_buf(ledger.id.data(), ledger.id.size());
  // The version and variant bits of a version-4 UUID, which decoding insists on: 0xAB becomes 0x4B
  // here, and 0xFF becomes 0xBF in byte 8.
  ledger.id[6] = (ledger.id[6] & 0x0F) | 0x40;
  ledger.id[8] = (ledger.id[8] & 0x3F) | 0x80;
  return ledger;
}

Digest ledger_hash(std::string_view bytes) {
  Digest out;
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

Digest ledger_checksum(std::string_view bytes) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(kLedgerChecksumTag.data()), kLedgerChecksumTag.size());
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  Digest out;
  crypto_hash_sha256_final(&state, out.data());
  return out;
}

LedgerPrefix ledger_prefix(const DocumentKeyScope& scope, const CardBytes& local_card) {
  LedgerPrefix out{};
  std::memcpy(out.data(), kRecordMagic.data(), 4);
  out[4] = kLedgerVersion;
  out[5] = scope.environment();
  std::copy(scope.company_id().begin(), scope.company_id().end(), out.begin() + 6);
  std::copy(scope.user_id().begin(), scope.user_id().end(), out.begin() + 22);
  std::copy(scope.device_id().begin(), scope.device_id().end(), out.begin() + 38);
  const Digest card = ledger_hash(as_chars(local_card));
  std::copy(card.begin(), card.end(), out.begin() + 54);
  return out;
}

// 4 + 1 + 86 + 16 = 107 bytes; the embedded prefix starts with its own magic and version, and the
// id lies at 91.
LedgerMarker ledger_marker(const DocumentKeyScope& scope, const CardBytes& local_card, const Uuid& id) {
  LedgerMarker out{};
  std::memcpy(out.data(), kMarkerMagic.data(), 4);
  out[4] = kLedgerVersion;
  const LedgerPrefix prefix = ledger_prefix(scope, local_card);
  std::copy(prefix.begin(), prefix.end(), out.begin() + 5);
  std::copy(id.begin(), id.end(), out.begin() + 5 + kLedgerPrefixBytes);
  return out;
}

Result<std::string, TrustFailure> encode_ledger(const DocumentKeyScope& scope, const CardBytes& local_card,
                                                const Ledger& ledger) {
  // A fresh ledger fails here: the caller first adds an entry and raises the revision.
  if (ledger.revision == 0 || ledger.entries.empty() || ledger.entries.size() > kLedgerMaxEntries)
    return fail(kLedgerInvalid);
  std::string out(as_chars(ledger_prefix(scope, local_card)));
  out += as_chars(ledger.id);
  put_ledger_u64(out, ledger.revision);
  out += as_chars(ledger.previous);
  out.push_back(static_cast<char>(ledger.entries.size() >> 8));
  out.push_back(static_cast<char>(ledger.entries.size() & 0xFF));
  for (const auto& [key, pin] : ledger.entries) {
    // The order of the record is the order of the cards' own keys.
    if (key.user_id != pin.card.keys.user_id || key.device_id != pin.card.keys.device_id) return fail(kLedgerInvalid);
    out += as_chars(pin.card.signed_bytes);
    out.push_back(static_cast<char>(pin.state));
    put_ledger_u64(out, pin.expires_ms);
  }
  if (!ledger.recovery) {
    out.push_back(0);
  } else {
    if (!parse_recipient(ledger.recovery->recipient)) return fail(kLedgerInvalid);
    out.push_back(1);
    out += ledger.recovery->recipient;
    put_ledger_u64(out, ledger.recovery->expires_ms);
  }
  // Computed over everything written so far, so nothing may be appended after it.
  out += as_chars(ledger_checksum(out));
  // A hundred entries and a 62-character recovery recipient come to 144 + 22,100 + 71 + 32 =
  // 22,347 bytes.
  if (out.size() > kLedgerMaxBytes) return fail(TrustFailure::LimitReached);
  return out;
}

Result<Ledger, TrustFailure> decode_ledger(const DocumentKeyScope& scope, const CardBytes& local_card,
                                           std::string_view record) {
  // The minimum also makes the unchecked header reads below stay inside the body, which is then at
  // least 366 bytes long.
  if (record.size() < kLedgerMinBytes || record.size() > kLedgerMaxBytes) return fail(kLedgerInvalid);
  const std::string_view body = record.substr(0, record.size() - kLedgerChecksumBytes);
  const Digest sum = ledger_checksum(body);
  if (sodium_memcmp(sum.data(), record.data() + body.size(), kLedgerChecksumBytes) != 0) return fail(kLedgerInvalid);
  if (body.substr(0, kLedgerPrefixBytes) != as_chars(ledger_prefix(scope, local_card))) return fail(kLedgerInvalid);

  Ledger ledger;
  ledger.id = take_ledger_bytes<16>(body.substr(kLedgerIdAt));
  ledger.revision = get_ledger_u64(body.substr(kLedgerRevisionAt));
  ledger.previous = take_ledger_bytes<32>(body.substr(kLedgerPreviousAt));
  if (!is_v4(ledger.id) || ledger.revision == 0) return fail(kLedgerInvalid);
  const std::size_t count = (static_cast<unsigned char>(body[kLedgerCountAt]) << 8) | static_cast<unsigned char>(body[kLedgerCountAt + 1]);
  if (count == 0 || count > kLedgerMaxEntries) return fail(TrustFailure::LimitReached);

  std::size_t at = kLedgerEntriesAt;
  // The map key joins user and device, so it would accept one device under two users. These sets
  // refuse a device, recipient or signing key that appears twice in the ledger, retired entries
  // included.
  std::set<Uuid> devices;
  std::set<std::string> recipients;
  std::set<SigningKey> keys;
  for (std::size_t i = 0; i < count; ++i) {
    // The subtraction cannot wrap: at starts at 144 and moves on only after this check has passed.
    if (body.size() - at < kLedgerEntryBytes) return fail(kLedgerInvalid);
    auto card = DocumentCard::decode(body.substr(at, kLedgerCardBytes));
    if (!card) return fail(kLedgerInvalid);
    const DocumentPublic& keys_of = card->keys;
    if (keys_of.environment != scope.environment() || keys_of.company_id != scope.company_id()) return fail(kLedgerInvalid);
    const PinKey key{keys_of.user_id, keys_of.device_id};
    // Strictly ascending, so a repeated key is refused as well as a wrong order.
    if (!ledger.entries.empty() && !(ledger.entries.rbegin()->first < key)) return fail(kLedgerInvalid);
    if (!devices.insert(keys_of.device_id).second || !recipients.insert(keys_of.recipient).second ||
        !keys.insert(keys_of.signing_key).second)
      return fail(kLedgerInvalid);
    const auto state = static_cast<unsigned char>(body[at + kLedgerCardBytes]);
    const std::uint64_t expires = get_ledger_u64(body.substr(at + kLedgerCardBytes + 1));
    if (state > 1 || expires == 0) return fail(kLedgerInvalid);
    // The card is moved away here, and keys_of refers into it: key was copied and the sets filled
    // beforehand.
    ledger.entries.emplace(key, Pin{std::move(*card), expires, static_cast<PinState>(state)});
    at += kLedgerEntryBytes;
  }

  if (at >= body.size()) return fail(kLedgerInvalid);
  const auto flag = static_cast<unsigned char>(body[at++]);
  if (flag > 1) return fail(kLedgerInvalid);
  if (flag == 1) {
    if (body.size() - at < kLedgerRecipientBytes + 8) return fail(kLedgerInvalid);
    RecoveryPin recovery{std::string(body.substr(at, kLedgerRecipientBytes)), get_ledger_u64(body.substr(at + kLedgerRecipientBytes))};
    at += kLedgerRecipientBytes + 8;
    // The recovery recipient must differ from that of every card, active or retired.
    if (!is_valid_utf8(recovery.recipient) || !parse_recipient(recovery.recipient) || recovery.expires_ms == 0 ||
        recipients.contains(recovery.recipient))
      return fail(kLedgerInvalid);
    ledger.recovery = std::move(recovery);
  }
  if (at != body.size()) return fail(kLedgerInvalid);

  // The local device must be listed with exactly this card; whether that entry is active or
  // unexpired is not judged here.
  const auto local = ledger.entries.find(PinKey{scope.user_id(), scope.device_id()});
  if (local == ledger.entries.end() || local->second.card.signed_bytes != local_card) return fail(kLedgerInvalid);
  // One encoding only: whatever was read must be what this ledger writes.
  auto again = encode_ledger(scope, local_card, ledger);
  if (!again || *again != record) return fail(kLedgerInvalid);
  return ledger;
}

}  // namespace velmar::document_crypto
