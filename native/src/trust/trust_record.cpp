/*
 * Turns a scope's ledger into the single byte string that may stand for it, and back. encode goes
 * through encode_with, which checks each entry as a Writer appends it and closes with a hash of
 * the bytes so far. decode checks length, header and checksum before a Reader touches the fields,
 * rebuilds the ledger, then runs encode_with on the result and demands the same bytes. No state
 * survives a call. A field added or moved in encode_with must change in decode and record_length
 * too.
 */
#include "trust/trust_record.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "trust/ed25519.hpp"

namespace velmar::trust {
namespace {

// Every record the count limits allow fits the byte limit, so encode never
// has to refuse a ledger for its length alone.
static_assert(record_length(max_pairs, max_retained) <= max_record_bytes);

constexpr std::array<std::uint8_t, 4> magic = {'V', 'L', 'C', 'T'};
// decode compares the header byte for byte, so raising this number makes it refuse records stored
// under the old one.
constexpr std::uint8_t format_version = 1;
constexpr std::size_t checksum_bytes = 32;

Failure<ChatError> refuse(ChatErrorKind kind) { return fail(ChatError{kind}); }

bool all_zero(const Digest& d) {
  return std::all_of(d.begin(), d.end(), [](std::uint8_t b) { return b == 0; });
}

class Writer {
 public:
  explicit Writer(std::size_t size) { bytes_.reserve(size); }
  template <std::size_t N>
  void put(const std::array<std::uint8_t, N>& a) { bytes_.insert(bytes_.end(), a.begin(), a.end()); }
  void put_byte(std::uint8_t b) { bytes_.push_back(b); }
  void put_u16(std::uint16_t v) { put_be(v, 2); }
  void put_u64(std::uint64_t v) { put_be(v, 8); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  // Emits the highest byte first: 258 at width 2 is shifted by 8, then by 0, which gives the bytes
  // 1 and 2.
  void put_be(std::uint64_t v, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  std::vector<std::uint8_t> bytes_;
};

// Has no bounds checks of its own, so decode must prove the length first: its minimum covers the
// fixed fields, and the exact match against the counts covers the entries.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <std::size_t N>
  std::array<std::uint8_t, N> take() {
    std::array<std::uint8_t, N> a{};
    std::copy_n(bytes_.begin() + at_, N, a.begin());
    at_ += N;
    return a;
  }
  std::uint8_t byte() { return bytes_[at_++]; }
  std::uint64_t be(int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | bytes_[at_++];
    return v;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Must write exactly record_header_bytes: 4 + 1 + 1, three 16-byte ids and a 32-byte key make 86.
// record_header copies the result into an array of that size, and decode starts its Reader at that
// offset.
void write_header(Writer& w, const LocalTrustScope& scope) {
  w.put(magic);
  w.put_byte(format_version);
  // The enumerator's number is what gets stored, so renumbering Environment would make existing
  // records fail the header compare.
  w.put_byte(static_cast<std::uint8_t>(scope.environment));
  w.put(scope.company);
  w.put(scope.user);
  w.put(scope.device);
  w.put(scope.public_key);
}

// Whether the keys are checked: decode has just checked every key it read,
// and the key check is most of a record's cost, so its re-encoding skips it.
enum class KeyCheck : bool { Skip = false, Run = true };

// A pair's environment and company are not written with it, because the header holds the scope's.
// A pair from another company must be refused here, or it would decode as one of this scope.
bool valid_pair(const LocalTrustScope& scope, const TrustScope& key, const PairEntry& entry, KeyCheck keys) {
  return key.environment == scope.environment && key.company == scope.company && entry.identity == key &&
         is_uuid_v4(key.user) && is_uuid_v4(key.device) && (keys == KeyCheck::Skip || valid_key(entry.public_key)) &&
         entry.generation != 0 && entry.expires_at != 0;
}

bool valid_retained(const LocalTrustScope& scope, const RetainedKey& key, std::uint64_t stamp) {
  return key.environment == scope.environment && key.company == scope.company && is_uuid_v4(key.id) &&
         key.kind <= 1 && stamp != 0;
}

Result<std::vector<std::uint8_t>, ChatError> encode_with(const LocalTrustScope& scope, const Uuid& record_id,
                                                         std::uint64_t revision, const Digest& previous,
                                                         const Ledger& ledger, KeyCheck keys) {
  // An all-zero previous digest means there is no predecessor, so revision 1 with a real digest
  // and revision 2 with zeros are both refused. The size limits also keep the 16-bit counts from
  // being cut short.
  if (revision == 0 || !is_uuid_v4(record_id) || ledger.pairs.size() > max_pairs ||
      ledger.retained.size() > max_retained || all_zero(previous) != (revision == 1))
    return refuse(ChatErrorKind::InvalidKey);
  // The ledger must list the local device itself, under the key the header carries. An empty
  // ledger therefore cannot be encoded, which is why decode asks for at least one pair.
  const auto own = ledger.pairs.find(scope.pair_key());
  if (own == ledger.pairs.end()) return refuse(ChatErrorKind::Unverified);
  if (own->second.public_key != scope.public_key) return refuse(ChatErrorKind::VerificationChanged);

  Writer w(record_length(ledger.pairs.size(), ledger.retained.size()));
  write_header(w, scope);
  w.put(record_id);
  w.put_u64(revision);
  w.put(previous);
  w.put_u16(static_cast<std::uint16_t>(ledger.pairs.size()));
  w.put_u16(static_cast<std::uint16_t>(ledger.retained.size()));
  for (const auto& [key, entry] : ledger.pairs) {
    if (!valid_pair(scope, key, entry, keys)) return refuse(ChatErrorKind::InvalidKey);
    w.put(key.user);
    w.put(key.device);
    w.put(entry.public_key);
    w.put_u64(entry.generation);
    w.put_u64(entry.expires_at);
    w.put_byte(entry.revoked ? 1 : 0);
  }
  for (const auto& [key, stamp] : ledger.retained) {
    if (!valid_retained(scope, key, stamp)) return refuse(ChatErrorKind::InvalidSetup);
    w.put(key.id);
    w.put_byte(key.kind);
    w.put_u64(stamp);
  }
  // The hash is computed before put appends it, so it covers everything except its own 32 bytes.
  w.put(sha256(w.bytes()));
  return std::move(w.bytes());
}

}  // namespace

Result<std::vector<std::uint8_t>, ChatError> encode(const LocalTrustScope& scope, const Uuid& record_id,
                                                    std::uint64_t revision, const Digest& previous,
                                                    const Ledger& ledger) {
  return encode_with(scope, record_id, revision, previous, ledger, KeyCheck::Run);
}

Digest digest(std::span<const std::uint8_t> record) { return sha256(record); }

std::array<std::uint8_t, record_header_bytes> record_header(const LocalTrustScope& scope) {
  Writer w(record_header_bytes);
  write_header(w, scope);
  std::array<std::uint8_t, record_header_bytes> out{};
  std::copy(w.bytes().begin(), w.bytes().end(), out.begin());
  return out;
}

Result<DecodedRecord, ChatError> decode(const LocalTrustScope& scope, std::span<const std::uint8_t> record) {
  const auto invalid_key = [] { return refuse(ChatErrorKind::InvalidKey); };
  // A record without entries is 178 bytes. This lower bound keeps the header compare, the checksum
  // subtraction and the fixed-field reads below inside the span.
  if (record.size() < record_length(0, 0) || record.size() > max_record_bytes) return invalid_key();
  Writer header(record_header_bytes);
  write_header(header, scope);
  if (!std::equal(header.bytes().begin(), header.bytes().end(), record.begin())) return invalid_key();
  const auto body = record.first(record.size() - checksum_bytes);
  const Digest checksum = sha256(body);
  if (!std::equal(checksum.begin(), checksum.end(), record.begin() + body.size())) return invalid_key();

  Reader r(record.subspan(record_header_bytes));
  DecodedRecord out;
  out.record_id = r.take<16>();
  out.revision = r.be(8);
  const Digest previous = r.take<32>();
  out.previous = previous;
  if (!is_uuid_v4(out.record_id) || out.revision == 0 || all_zero(previous) != (out.revision == 1))
    return invalid_key();
  const std::size_t pairs = r.be(2), retained = r.be(2);
  // The length has to match the counts exactly: 2 pairs and 1 retained key need 178 + 162 + 25 =
  // 365 bytes. The two loops then stop right where the checksum starts.
  if (pairs < 1 || pairs > max_pairs || retained > max_retained || record.size() != record_length(pairs, retained))
    return invalid_key();

  std::optional<TrustScope> last_pair;
  for (std::size_t i = 0; i < pairs; ++i) {
    // Braces evaluate left to right, so the first 16 bytes become the user and the next 16 the
    // device. Parentheses would leave that order open.
    TrustScope key{scope.environment, scope.company, r.take<16>(), r.take<16>()};
    PairEntry entry;
    entry.public_key = r.take<32>();
    entry.generation = r.be(8);
    entry.expires_at = r.be(8);
    const std::uint8_t revoked = r.byte();
    entry.identity = key;
    entry.revoked = revoked == 1;
    // Keys must strictly ascend, which also refuses a duplicate that emplace would drop without
    // notice.
    if (!is_uuid_v4(key.user) || !is_uuid_v4(key.device) || (last_pair && !(*last_pair < key)) ||
        !valid_key(entry.public_key) || entry.generation == 0 || entry.expires_at == 0 || revoked > 1)
      return invalid_key();
    last_pair = key;
    out.ledger.pairs.emplace(key, entry);
  }
  std::optional<RetainedKey> last_retained;
  for (std::size_t i = 0; i < retained; ++i) {
    RetainedKey key{scope.environment, scope.company, r.take<16>(), 0};
    key.kind = r.byte();
    const std::uint64_t stamp = r.be(8);
    if (!is_uuid_v4(key.id)) return invalid_key();
    if (key.kind > 1 || stamp == 0 || (last_retained && !(*last_retained < key)))
      return refuse(ChatErrorKind::InvalidSetup);
    last_retained = key;
    out.ledger.retained.emplace(key, stamp);
  }

  // Catches what the loops do not look at, such as a missing entry for the local device. That
  // failure comes back as Unverified, and a differing local key as VerificationChanged, so callers
  // can see more than InvalidKey.
  VELMAR_TRY(const auto again, encode_with(scope, out.record_id, out.revision, previous, out.ledger, KeyCheck::Skip));
  if (!std::equal(again.begin(), again.end(), record.begin(), record.end())) return invalid_key();
  return out;
}

}  // namespace velmar::trust
