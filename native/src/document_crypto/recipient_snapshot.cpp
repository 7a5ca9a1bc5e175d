/*
 * Chooses the approved cards a document may be sealed to and freezes them with the ledger state
 * they came from. The snapshot takes the earliest expiry of everything it rests on; its commitment
 * hashes the chosen set, and its check compares the ledger, members and both clocks again before
 * later use. Mailbox pins come from the same ledger with the same approval test, but as a plain
 * list.
 */
#include "document_crypto/recipient_snapshot.hpp"

#include <algorithm>

namespace velmar::document_crypto {
namespace {

// Forty-one characters and the zero byte, which the explicit length keeps in the view.
constexpr std::string_view kRecipientSetTag{"Velmar document approved recipient set v1\0", 42};
static_assert(kRecipientSetTag.size() == 42);

// The expiry itself is already too late: a pin expiring at 1000 is approved at 999 and not at
// 1000.
bool approved_at(const Pin& pin, std::uint64_t now) { return pin.state == PinState::Active && now < pin.expires_ms; }

}  // namespace

// All or nothing: one chosen user who is not a member, or who has no approved card, fails the
// whole snapshot.
Result<TrustedDocumentSnapshot, TrustFailure> DocumentTrust::snapshot_for(const DocumentKeyScope& scope,
                                                                          std::span<const Uuid> recipients,
                                                                          std::span<const Uuid> members,
                                                                          const DocumentCard& local_card,
                                                                          std::uint64_t now) {
  const DocumentPublic& mine = local_card_.keys;
  const DocumentPublic& given = local_card.keys;
  // The caller's scope and card must be the ones this object was made with, compared field by
  // field.
  if (scope != scope_ || given.environment != mine.environment || given.company_id != mine.company_id ||
      given.user_id != mine.user_id || given.device_id != mine.device_id || given.recipient != mine.recipient ||
      given.signing_key != mine.signing_key)
    return fail(TrustFailure::Invalid);
  if (now == 0) return fail(TrustFailure::Expired);
  VELMAR_TRY(auto member_set, current_users(members, scope_.user_id()));
  VELMAR_TRY(auto recipient_set, current_users(recipients, scope_.user_id()));
  for (const Uuid& user : recipient_set)
    if (!member_set.contains(user)) return fail(TrustFailure::NotAllowed);

  VELMAR_TRY(auto locked, current());
  const State& state = locked.state();
  const Ledger& ledger = state.ledger;
  VELMAR_TRY_VOID(ledger.local(local_card_, now));
  if (!ledger.recovery || now >= ledger.recovery->expires_ms) return fail(TrustFailure::NotAllowed);

  TrustedDocumentSnapshot out(clone());
  std::set<Uuid> covered;
  // The local card and the recovery recipient limit the window even when the local user is not
  // chosen. With those expiring at 9000 and 8000 and a selected pin at 7000, the snapshot expires
  // at 7000. The lookup throws on a missing key, so it relies on ledger.local having accepted the
  // card above.
  std::uint64_t expires = std::min(ledger.entries.at(key_of(local_card_)).expires_ms, ledger.recovery->expires_ms);
  for (const auto& [key, pin] : ledger.entries) {
    if (!approved_at(pin, now) || !recipient_set.contains(pin.card.keys.user_id)) continue;
    out.recipients_.push_back(pin.card.keys);
    covered.insert(pin.card.keys.user_id);
    expires = std::min(expires, pin.expires_ms);
  }
  // One approved card is enough for a user, and further ones are included too. If A has two and B
  // only an expired one, covered holds just A and the call fails.
  if (covered != recipient_set) return fail(TrustFailure::NotAllowed);
  if (!state.stored) return fail(TrustFailure::NotAllowed);

  out.recovery_recipient_ = ledger.recovery->recipient;
  out.users_.assign(recipients.begin(), recipients.end());
  // The remaining time is also fixed on the monotonic clock, so setting the wall clock back does
  // not lengthen it. The subtraction is unsigned and needs expires to be later than now.
  out.deadline_ = clock_->monotonic() + std::chrono::milliseconds(expires - now);
  out.stored_ = *state.stored;
  out.revision_ = ledger.revision;
  out.expires_ms_ = expires;
  out.created_ms_ = now;
  return out;
}

// Field order and card order both count: the same cards in another order give another digest.
// Expiry and revision are not hashed; check compares those itself.
Digest TrustedDocumentSnapshot::commitment() const {
  std::string input(kRecipientSetTag);
  for (const DocumentPublic& r : recipients_) {
    input += static_cast<char>(r.environment);
    input += as_chars(r.company_id);
    input += as_chars(r.user_id);
    input += as_chars(r.device_id);
    input += r.recipient;
    input += as_chars(r.signing_key);
  }
  input += recovery_recipient_;
  return ledger_hash(input);
}

Result<Ok, TrustFailure> TrustedDocumentSnapshot::check(std::uint64_t now, std::span<const Uuid> members) const {
  // A time before the snapshot's creation means the wall clock went back, and is refused like an
  // expired one.
  if (now < created_ms_ || now >= expires_ms_ || trust_.clock().monotonic() >= deadline_)
    return fail(TrustFailure::Expired);
  VELMAR_TRY(auto member_set, current_users(members, trust_.scope().user_id()));
  for (const Uuid& user : users_)
    if (!member_set.contains(user)) return fail(TrustFailure::NotAllowed);
  VELMAR_TRY(auto locked, trust_.current());
  const State& state = locked.state();
  // A ledger with no stored record also differs from the digest kept here, so it ends in Changed.
  if (state.stored != stored_ || state.ledger.revision != revision_) return fail(TrustFailure::Changed);
  return Ok{};
}

// The cards are copied out, so the list stays usable after the ledger state is released; it
// carries no revision or deadline.
Result<std::vector<DocumentPublic>, TrustFailure> DocumentTrust::mailbox_pins(std::uint64_t now) {
  if (now == 0) return fail(TrustFailure::Expired);
  VELMAR_TRY(auto locked, current());
  const Ledger& ledger = locked.state().ledger;
  VELMAR_TRY_VOID(ledger.local(local_card_, now));
  std::vector<DocumentPublic> out;
  for (const auto& [key, pin] : ledger.entries)
    if (approved_at(pin, now) && pin.card.keys.environment == scope_.environment() &&
        pin.card.keys.company_id == scope_.company_id())
      out.push_back(pin.card.keys);
  return out;
}

}  // namespace velmar::document_crypto
