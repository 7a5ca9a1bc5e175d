/*
 * Holds the trust ledger in memory and decides on enrollment and authorization from it. A change
 * is built on a candidate and handed to publish, which commits it through the binding, if any,
 * before the memory copy and tokens move on. suspend_native moves the whole state out and leaves a
 * closed store behind, and resume_into puts it back only if the ids match. The class takes no lock
 * itself; SharedTrustStore pairs it with a mutex.
 */
#include "trust/trust_store.hpp"

#include <algorithm>
#include <utility>

#include "trust/ed25519.hpp"
#include "trust/random_uuid.hpp"
#include "trust/trust_record.hpp"

namespace velmar::trust {
namespace {

// Leaves the key out on purpose of identity: one device given with two keys is still one device,
// and both entries would land on the same ledger key.
bool same_device(const DeviceRef& a, const DeviceRef& b) { return a.user == b.user && a.device == b.device; }

}  // namespace

Result<TrustStore, ChatError> TrustStore::open_native(std::shared_ptr<ProtectedStore> store,
                                                      const LocalTrustScope& scope) {
  VELMAR_TRY(auto stored, store->read(scope));
  TrustStore out;
  if (!stored) {
    // Nothing is stored yet, so the binding starts with a fresh record id, 0 and no digest. decode
    // refuses revision 0, so this cannot be confused with a stored record.
    out.binding_.emplace(random_uuid_v4(), std::move(store), 0, scope, std::nullopt);
    return out;
  }
  // A record that cannot be decoded fails the open, so it is not mistaken for an empty ledger.
  VELMAR_TRY(auto decoded, decode(scope, *stored));
  out.ledger_ = std::move(decoded.ledger);
  out.binding_.emplace(decoded.record_id, std::move(store), decoded.revision, scope, digest(*stored));
  return out;
}

Result<Ok, ChatError> TrustStore::check_open() const {
  if (closed_) return fail(ChatError{ChatErrorKind::Closed});
  return Ok{};
}

Result<TrustScope, ChatError> TrustStore::validate_enrollment(Environment environment, const Uuid& company,
                                                              const DeviceRef& device, std::uint64_t generation,
                                                              std::uint64_t expires_at) const {
  if (!valid_key(device.public_key) || generation == 0 || !is_uuid_v4(company) || !is_uuid_v4(device.user) ||
      !is_uuid_v4(device.device))
    return fail(ChatError{ChatErrorKind::InvalidKey});
  const TrustScope key{environment, company, device.user, device.device};
  const auto found = ledger_.pairs.find(key);
  if (found != ledger_.pairs.end()) {
    const PairEntry& entry = found->second;
    // A revoked device stays refused whatever the generation, and a known device cannot change its
    // key. The same generation passes only with the same expiry, while a higher one may bring a
    // new expiry.
    if (entry.revoked || entry.public_key != device.public_key || entry.generation > generation ||
        (entry.generation == generation && entry.expires_at != expires_at))
      return fail(ChatError{ChatErrorKind::VerificationChanged});
  } else if (ledger_.pairs.size() >= max_pairs) {
    return fail(ChatError{ChatErrorKind::LimitReached});
  }
  return key;
}

Result<Ok, ChatError> TrustStore::enroll_verified_pair(Environment environment, const Uuid& company, const DeviceRef& a,
                                                       const DeviceRef& b, std::uint64_t expires_at,
                                                       std::uint64_t now) {
  VELMAR_TRY_VOID(check_open());
  if (binding_) VELMAR_TRY_VOID(binding_->check());
  if (expires_at <= now || same_device(a, b)) return fail(ChatError{ChatErrorKind::Expired});
  // Both devices get one number above the higher of the two: with a at 3 and b unknown, both
  // become 4.
  std::uint64_t highest = 0;
  std::size_t added = 0;
  for (const DeviceRef* device : {&a, &b}) {
    const auto found = ledger_.pairs.find(TrustScope{environment, company, device->user, device->device});
    if (found == ledger_.pairs.end())
      ++added;
    else
      highest = std::max(highest, found->second.generation);
  }
  // Counts both newcomers together. With 63 pairs stored, validate_enrollment would pass each of
  // two new devices alone, though they would make 65.
  if (ledger_.pairs.size() + added > max_pairs) return fail(ChatError{ChatErrorKind::LimitReached});
  const std::uint64_t generation = highest + 1;
  // A highest generation of UINT64_MAX wraps to 0, which is not a valid generation.
  if (generation == 0) return fail(ChatError{ChatErrorKind::LimitReached});
  VELMAR_TRY(const TrustScope key_a, validate_enrollment(environment, company, a, generation, expires_at));
  VELMAR_TRY(const TrustScope key_b, validate_enrollment(environment, company, b, generation, expires_at));
  // Both entries go onto one copy, so a failed publish leaves neither of them in this ledger.
  TrustStore next = candidate();
  next.ledger_.pairs.insert_or_assign(key_a, PairEntry{a.public_key, generation, expires_at, key_a, false});
  next.ledger_.pairs.insert_or_assign(key_b, PairEntry{b.public_key, generation, expires_at, key_b, false});
  return publish(std::move(next));
}

Result<Ok, ChatError> TrustStore::authorize_local_identity(Environment environment, const Uuid& company,
                                                           const DeviceRef& identity, std::uint64_t now) {
  VELMAR_TRY_VOID(check_open());
  if (binding_) VELMAR_TRY_VOID(binding_->check());
  const auto found = ledger_.pairs.find(TrustScope{environment, company, identity.user, identity.device});
  if (found == ledger_.pairs.end()) return fail(ChatError{ChatErrorKind::Unverified});
  if (found->second.revoked || found->second.public_key != identity.public_key)
    return fail(ChatError{ChatErrorKind::VerificationChanged});
  // The expiry instant itself is already too late: with an expiry of 1000, 999 passes and 1000
  // does not.
  if (now >= found->second.expires_at) return fail(ChatError{ChatErrorKind::Expired});
  return Ok{};
}

TrustStore TrustStore::candidate() const {
  TrustStore out;
  out.ledger_ = ledger_;
  return out;
}

// The commit comes first, so when it fails the ledger and both tokens stay as they were.
Result<Ok, ChatError> TrustStore::publish(TrustStore candidate) {
  if (binding_) VELMAR_TRY_VOID(binding_->commit(candidate.ledger_));
  // Must run before the ledger is moved in, while old and new pairs can still be compared. A
  // change to retained keys alone renews just the publish token.
  if (candidate.ledger_.pairs != ledger_.pairs) trust_token_ = new_token();
  ledger_ = std::move(candidate.ledger_);
  publish_token_ = new_token();
  return Ok{};
}

// The emptied store and the suspension share a fresh id, which resume_into later matches. The
// admission object stays with the store as well.
Result<NativeTrustSuspension, ChatError> TrustStore::suspend_native() {
  VELMAR_TRY_VOID(check_open());
  const Uuid id = random_uuid_v4();
  TrustStore emptied;
  emptied.admission_ = admission_;
  emptied.closed_ = true;
  emptied.closed_id_ = id;
  // Moving from an optional does not disengage it, so the assignment that follows is needed to
  // clear this store's binding.
  NativeTrustSuspension out(id, std::move(*this));
  *this = std::move(emptied);
  return out;
}

Result<Ok, ChatError> NativeTrustSuspension::resume_into(TrustStore& store) && {
  // Used once, whatever the outcome: what is left behind can never be resumed.
  TrustStore state = std::exchange(state_, TrustStore{});
  // Makes a second resume fail: it would take out this closed state and stop at the check below.
  state_.closed_ = true;
  if (!store.closed_ || store.closed_id_ != id_ || state.closed_) return fail(ChatError{ChatErrorKind::Closed});
  // Fresh tokens make answers taken before the suspension count as out of date, even though the
  // ledger is unchanged.
  state.trust_token_ = TrustStore::new_token();
  state.publish_token_ = TrustStore::new_token();
  // Keeps the admission the store has now, which may have been adopted during the suspension.
  state.admission_ = store.admission_;
  store = std::move(state);
  return Ok{};
}

// The copy shares the tokens, so comparing them with the store's later shows whether a publish
// came in between.
Result<TrustStore, ChatError> TrustStore::read_snapshot() const {
  VELMAR_TRY_VOID(check_read_memory());
  TrustStore out;
  out.ledger_ = ledger_;
  if (binding_) out.binding_.emplace(binding_->read_snapshot());
  out.trust_token_ = trust_token_;
  out.publish_token_ = publish_token_;
  out.admission_ = admission_;
  return out;
}

Result<Ok, ChatError> TrustStore::check_read_memory() const {
  VELMAR_TRY_VOID(check_open());
  if (binding_) VELMAR_TRY_VOID(binding_->check_memory());
  return Ok{};
}

// The new id also shuts out an earlier suspension, whose resume_into no longer finds its own id
// here.
void TrustStore::close_after_failed_read() {
  closed_ = true;
  closed_id_ = random_uuid_v4();
  trust_token_ = new_token();
  publish_token_ = new_token();
}

void TrustStore::close_binding() {
  if (binding_) binding_->close();
}

}  // namespace velmar::trust
