/*
 * Keeps a scope's trust record in the keyring as two items, the record and a marker naming its id,
 * and replaces it by compare and exchange. read and compare_exchange both take the scope's lock,
 * open a transaction that shares it, and go through read_locked, which judges the two items
 * together and repairs an interrupted first write. A write is then checked as the direct successor
 * of what is stored, put in place and read back under the same lock.
 */
#include "trust/trust_storage.hpp"

#include <algorithm>

#include "support/uuid_text.hpp"
#include "trust/ed25519.hpp"
#include "trust/trust_record.hpp"

namespace velmar::trust {
namespace {

constexpr std::string_view kAccountPrefix = "chat-trust-v1-";
constexpr std::array<std::uint8_t, 4> kMarkerMagic = {'V', 'L', 'C', 'I'};

bool fits(std::size_t size) { return size >= 1 && size <= max_record_bytes; }

// An item's data as the keyring gave it: empty or oversized data is refused.
Result<std::optional<RecordBytes>, ChatError> get_checked(RecordTransaction& items, std::string_view account) {
  VELMAR_TRY(auto data, items.get(account));
  if (data && !fits(data->size())) return fail(ChatError{ChatErrorKind::InvalidKey});
  return data;
}

// A false result passes through as success: it means the item was already there, and the caller
// has to decide what that implies.
Result<bool, ChatError> insert_checked(RecordTransaction& items, std::string_view account,
                                       std::span<const std::uint8_t> data) {
  if (!fits(data.size())) return fail(ChatError{ChatErrorKind::LimitReached});
  return items.insert(account, data);
}

}  // namespace

Result<LocalTrustScope, ChatError> local_trust_scope(const KeyScope& scope, const DeviceIdentity& identity) {
  if (!scope.fingerprint(identity)) return fail(ChatError{ChatErrorKind::InvalidKey});
  return LocalTrustScope{scope.environment(), scope.company(), scope.user(), identity.device(), identity.public_key()};
}

// The device is not part of the name, so two devices of one user and company share the account,
// the marker and the lock file. A record left by the other device is found here and then refused
// by decode, whose header compare includes the device and its key.
std::string record_account(const LocalTrustScope& scope) {
  std::string out(kAccountPrefix);
  out += scope.environment == Environment::production ? "production" : "staging";
  out += '-';
  out += uuid_text(scope.company);
  out += '-';
  out += uuid_text(scope.user);
  return out;
}

std::string marker_account(const LocalTrustScope& scope) { return record_account(scope) + "-initialized"; }

std::string trust_lock_name(const LocalTrustScope& scope) { return lock_file_name(kAccountPrefix, record_account(scope)); }

// Fills the array exactly: 4 magic bytes, 1 version byte, the 86-byte header and the 16-byte id
// make 107.
RecordMarker record_marker(const LocalTrustScope& scope, const Uuid& record_id) {
  RecordMarker out{};
  auto at = std::copy(kMarkerMagic.begin(), kMarkerMagic.end(), out.begin());
  *at++ = 1;
  const auto header = record_header(scope);
  at = std::copy(header.begin(), header.end(), at);
  std::copy(record_id.begin(), record_id.end(), at);
  return out;
}

Result<std::shared_ptr<const UniqueFd>, ChatError> LocalStore::lock(const LocalTrustScope& scope) {
  VELMAR_TRY_VOID(records_->ready(scope));
  auto held = lock_scope_file(lock_dir_, trust_lock_name(scope), options_.lock_wait);
  // Only a lock held elsewhere past the wait is reported as Busy; every other lock failure becomes
  // Closed.
  if (!held) return fail(ChatError{held.error() == LockFailure::Busy ? ChatErrorKind::Busy : ChatErrorKind::Closed});
  return std::move(*held);
}

// The caller must hold the scope's lock, even just to read: without it, the repair below could
// remove the marker of a writer that is between its two inserts.
Result<std::optional<RecordBytes>, ChatError> LocalStore::read_locked(RecordTransaction& items,
                                                                      const LocalTrustScope& scope) {
  const std::string marker_name = marker_account(scope);
  VELMAR_TRY(auto marker, get_checked(items, marker_name));
  VELMAR_TRY(auto record, get_checked(items, record_account(scope)));
  if (!marker && !record) return std::optional<RecordBytes>();
  if (marker && !record) {
    // The first write stopped between its two inserts: nothing was stored,
    // so the scope starts again empty.
    VELMAR_TRY_VOID(items.remove(marker_name));
    return std::optional<RecordBytes>();
  }
  if (!marker) return fail(ChatError{ChatErrorKind::Closed});
  VELMAR_TRY(auto decoded, decode(scope, *record));
  // Ties the record to the id chosen at the first write. A valid record of this scope with another
  // id fails the compare.
  const RecordMarker expected = record_marker(scope, decoded.record_id);
  if (!std::equal(expected.begin(), expected.end(), marker->begin(), marker->end()))
    return fail(ChatError{ChatErrorKind::VerificationChanged});
  return record;
}

Result<std::optional<RecordBytes>, ChatError> LocalStore::read(const LocalTrustScope& scope) {
  VELMAR_TRY(auto held, lock(scope));
  VELMAR_TRY(auto items, records_->transaction(held));
  return read_locked(*items, scope);
}

Result<Ok, ChatError> LocalStore::compare_exchange(const LocalTrustScope& scope, const std::optional<Digest>& expected,
                                                   std::span<const std::uint8_t> record) {
  VELMAR_TRY(auto held, lock(scope));
  VELMAR_TRY(auto items, records_->transaction(held));
  VELMAR_TRY(auto stored, read_locked(*items, scope));
  // An absent digest means the caller saw nothing stored, so a record that has appeared since is a
  // conflict, as is one that has vanished or changed.
  if (stored.has_value() != expected.has_value() || (stored && digest(*stored) != *expected))
    return fail(ChatError{ChatErrorKind::VerificationChanged});
  VELMAR_TRY(auto next, decode(scope, record));
  if (stored) {
    VELMAR_TRY(auto current, decode(scope, *stored));
    // With revision 7 stored, the next must be 8, keep the record id and carry the digest of 7.
    // The test for the maximum comes first because adding 1 to it would wrap to 0.
    if (next.record_id != current.record_id || current.revision == UINT64_MAX ||
        next.revision != current.revision + 1 || next.previous != digest(*stored))
      return fail(ChatError{ChatErrorKind::VerificationChanged});
    if (!fits(record.size())) return fail(ChatError{ChatErrorKind::LimitReached});
    VELMAR_TRY_VOID(items->replace(record_account(scope), record));
  } else {
    // decode ties revision 1 to an all-zero previous digest, so a first record cannot claim a
    // predecessor.
    if (next.revision != 1) return fail(ChatError{ChatErrorKind::VerificationChanged});
    const RecordMarker marker = record_marker(scope, next.record_id);
    VELMAR_TRY(bool added, insert_checked(*items, marker_account(scope), marker));
    if (!added) return fail(ChatError{ChatErrorKind::VerificationChanged});
    if (options_.between_inserts) options_.between_inserts();
    VELMAR_TRY(bool record_added, insert_checked(*items, record_account(scope), record));
    if (!record_added) return fail(ChatError{ChatErrorKind::VerificationChanged});
  }
  // Runs the full pair of checks on what the keyring now returns. A failure here comes after the
  // write, so the caller must not assume that the old record is still in place.
  VELMAR_TRY(auto reread, read_locked(*items, scope));
  if (!reread || !std::equal(reread->begin(), reread->end(), record.begin(), record.end()))
    return fail(ChatError{ChatErrorKind::Closed});
  return Ok{};
}

}  // namespace velmar::trust
