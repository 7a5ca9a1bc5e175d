/*
 * Decides whether a change to a trust ledger is allowed, without changing the ledger itself. The
 * checks build on each other: check_replacement first needs the local device to pass
 * Ledger::local, then applies its own conditions and ends with check_pair for the new card.
 * Callers pass in the time and the member list, so the answers depend on the arguments alone.
 */
#include "document_crypto/ledger_rules.hpp"

#include <algorithm>

namespace velmar::document_crypto {

Result<Ok, TrustFailure> check_expiry(std::uint64_t now, std::uint64_t expires_ms) {
  // The order matters: the subtraction runs only once expires_ms is known to be later, so it
  // cannot wrap. With now 1,000, an expiry of 2,592,001,000 passes and one a millisecond later
  // fails.
  if (now == 0 || now >= expires_ms || expires_ms - now > kMaxApprovalMs) return fail(TrustFailure::Expired);
  return Ok{};
}

Result<std::set<Uuid>, TrustFailure> current_users(std::span<const Uuid> members, const Uuid& local_user) {
  if (members.empty() || members.size() > kMaxMembers) return fail(TrustFailure::Invalid);
  // Each id must be greater than the one before it, which rules out duplicates as well as
  // disorder.
  for (std::size_t i = 0; i < members.size(); ++i)
    if (!is_v4(members[i]) || (i > 0 && !(members[i - 1] < members[i]))) return fail(TrustFailure::Invalid);
  std::set<Uuid> out(members.begin(), members.end());
  if (!out.contains(local_user)) return fail(TrustFailure::NotAllowed);
  return out;
}

Result<Ok, TrustFailure> Ledger::local(const DocumentCard& local_card, std::uint64_t now) const {
  const auto found = entries.find(key_of(local_card));
  if (found == entries.end() || found->second.state != PinState::Active || found->second.card != local_card ||
      now >= found->second.expires_ms)
    return fail(TrustFailure::NotAllowed);
  return Ok{};
}

Result<Ok, TrustFailure> check_pair(const Ledger& ledger, const DocumentCard& candidate) {
  for (const auto& [key, pin] : ledger.entries) {
    // Devices are compared by device id alone, so a device pinned under another user also
    // conflicts with the candidate.
    if (pin.card.keys.device_id == candidate.keys.device_id) {
      if (pin.state != PinState::Active || pin.card != candidate) return fail(TrustFailure::NotAllowed);
    } else if (pin.card.keys.signing_key == candidate.keys.signing_key ||
               pin.card.keys.recipient == candidate.keys.recipient) {
      return fail(TrustFailure::NotAllowed);
    }
  }
  if (ledger.recovery && ledger.recovery->recipient == candidate.keys.recipient) return fail(TrustFailure::NotAllowed);
  // A candidate that already has an entry needs no new place, so a full ledger still accepts it.
  if (ledger.entries.size() >= kLedgerMaxEntries && !ledger.entries.contains(key_of(candidate)))
    return fail(TrustFailure::LimitReached);
  return Ok{};
}

Result<Ok, TrustFailure> check_replacement(const DocumentKeyScope& scope, const DocumentCard& local_card,
                                           const Ledger& ledger, const DocumentCard& old_card,
                                           const DocumentCard& new_card, const std::set<Uuid>& members,
                                           std::uint64_t now) {
  VELMAR_TRY_VOID(ledger.local(local_card, now));
  const auto in_scope = [&](const DocumentCard& card) {
    return card.keys.environment == scope.environment() && card.keys.company_id == scope.company_id();
  };
  if (!in_scope(old_card) || !in_scope(new_card) || new_card.keys.user_id != old_card.keys.user_id)
    return fail(TrustFailure::NotAllowed);
  // The local device cannot be replaced through its own ledger, and a new card for the same device
  // is no replacement.
  if (!members.contains(old_card.keys.user_id) || old_card.keys.device_id == scope.device_id() ||
      old_card.keys.device_id == new_card.keys.device_id)
    return fail(TrustFailure::NotAllowed);
  const auto old_entry = ledger.entries.find(key_of(old_card));
  if (old_entry == ledger.entries.end() || old_entry->second.card != old_card) return fail(TrustFailure::NotAllowed);
  const bool new_device_known = std::any_of(ledger.entries.begin(), ledger.entries.end(), [&](const auto& entry) {
    return entry.second.card.keys.device_id == new_card.keys.device_id;
  });
  // Stricter than check_pair, which would let through a device already pinned with this same
  // active card.
  if (new_device_known) return fail(TrustFailure::NotAllowed);
  // The old entry is still in the ledger here, so a new card that reuses its signing key or
  // recipient is refused, and a full ledger gives LimitReached.
  return check_pair(ledger, new_card);
}

Digest pair_comparison(const DocumentKeyScope& scope, const DocumentCard& a, const DocumentCard& b) {
  // Ordering the cards by their signed bytes gives both devices the same message, whichever card
  // each of them passes first.
  const bool a_first = a.signed_bytes <= b.signed_bytes;
  std::string message(kPairTag);
  message += static_cast<char>(scope.environment());
  message += as_chars(scope.company_id());
  message += as_chars(a_first ? a.signed_bytes : b.signed_bytes);
  message += as_chars(a_first ? b.signed_bytes : a.signed_bytes);
  return ledger_hash(message);
}

}  // namespace velmar::document_crypto
