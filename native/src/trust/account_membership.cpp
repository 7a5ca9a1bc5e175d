/*
 * Holds one validated snapshot with its member table and a monotonic deadline, and answers
 * membership questions from them. Creation and update both pass through directory::validate, and
 * an update replaces the three together only after its last comparison. Queries match the
 * environment and account first, then the two clocks, then the users' states. pin_users records
 * the revision and expiry it saw, and check_pin refuses the pin once either differs.
 */
#include "trust/account_membership.hpp"

#include <chrono>
#include <utility>

namespace velmar::trust {

namespace {

constexpr ChatError kNotMember{ChatErrorKind::NotMember};
constexpr ChatError kExpired{ChatErrorKind::Expired};
constexpr ChatError kChanged{ChatErrorKind::MembershipChanged};

// Validation guarantees 0 < expires_at - now <= the window.
WaitClock::time_point deadline_at(const WaitClock& clock, std::uint64_t expires_at, std::uint64_t now) {
  return clock.now() + std::chrono::milliseconds(expires_at - now);
}

}  // namespace

// validate reports a wrong version, a bad account id or a zero revision as Stale too, so those
// also reach the chat core as Expired.
ChatError chat_error_of(DirectoryError error) {
  switch (error) {
    case DirectoryError::Limit: return {ChatErrorKind::LimitReached};
    case DirectoryError::Stale: return kExpired;
    case DirectoryError::Invalid: return kNotMember;
  }
  return kNotMember;
}

Result<AccountMembership, ChatError> AccountMembership::from_verified_snapshot(AccountDirectorySnapshot snapshot,
                                                                               std::uint64_t now,
                                                                               std::shared_ptr<WaitClock> clock) {
  auto members = directory::validate(snapshot, now);
  if (!members) return fail(chat_error_of(members.error()));
  // Carries the time left over to the monotonic clock: with expires_at 1,120,000 and now 1,050,000
  // the deadline lies 70 seconds ahead.
  const auto deadline = deadline_at(*clock, snapshot.expires_at, now);
  return AccountMembership(std::move(snapshot), std::move(*members), deadline, std::move(clock));
}

Result<Ok, ChatError> AccountMembership::update_verified_snapshot(AccountDirectorySnapshot snapshot,
                                                                  std::uint64_t now) {
  auto members = directory::validate(snapshot, now);
  if (!members) return fail(chat_error_of(members.error()));
  const bool same_revision = snapshot.revision == snapshot_.revision;
  // While revision 7 is held, 6 is refused, another 7 needs equal members and an expiry no
  // earlier, and 8 may change the members or shorten the expiry. issued_at may not go back in any
  // of these cases.
  if (snapshot.environment != snapshot_.environment || snapshot.account_id != snapshot_.account_id ||
      snapshot.revision < snapshot_.revision || snapshot.issued_at < snapshot_.issued_at ||
      (same_revision && (*members != members_ || snapshot.expires_at < snapshot_.expires_at)))
    return fail(kChanged);
  deadline_ = deadline_at(*clock_, snapshot.expires_at, now);
  snapshot_ = std::move(snapshot);
  members_ = std::move(*members);
  return Ok{};
}

Result<Ok, ChatError> AccountMembership::check_scope(Environment environment, const Uuid& account,
                                                     std::uint64_t now) const {
  if (environment != snapshot_.environment || account != snapshot_.account_id) return fail(kNotMember);
  if (now < snapshot_.issued_at || now >= snapshot_.expires_at) return fail(kExpired);
  return check_deadline();
}

Result<Ok, ChatError> AccountMembership::check_deadline() const {
  if (clock_->now() >= deadline_) return fail(kExpired);
  return Ok{};
}

// An unknown user and one who is invited or removed get the same answer.
Result<Ok, ChatError> AccountMembership::check_active(const Uuid& user) const {
  const auto found = members_.find(user);
  if (found == members_.end() || found->second.state != MemberState::active) return fail(kNotMember);
  return Ok{};
}

Result<Ok, ChatError> AccountMembership::authorize_user(Environment environment, const Uuid& account,
                                                        const Uuid& user, std::uint64_t now) const {
  VELMAR_TRY_VOID(check_scope(environment, account, now));
  return check_active(user);
}

Result<MembershipPin, ChatError> AccountMembership::pin_users(Environment environment, const Uuid& account,
                                                              const Uuid& first, const Uuid& second,
                                                              std::uint64_t now) const {
  VELMAR_TRY_VOID(check_scope(environment, account, now));
  VELMAR_TRY_VOID(check_active(first));
  // Time goes on during the call, so the deadline is read again before the second user is
  // accepted.
  VELMAR_TRY_VOID(check_deadline());
  VELMAR_TRY_VOID(check_active(second));
  return MembershipPin{account, snapshot_.revision, snapshot_.expires_at, first, second, snapshot_.environment};
}

Result<Ok, ChatError> AccountMembership::check_pin(const MembershipPin& pin, std::uint64_t now) const {
  VELMAR_TRY_VOID(check_scope(pin.environment, pin.account, now));
  // A refresh that keeps the revision but extends the expiry also ends the pin, although the
  // members are the same.
  if (pin.revision != snapshot_.revision || pin.expires_at != snapshot_.expires_at) return fail(kChanged);
  VELMAR_TRY_VOID(check_deadline());
  VELMAR_TRY_VOID(check_active(pin.first));
  VELMAR_TRY_VOID(check_deadline());
  return check_active(pin.second);
}

}  // namespace velmar::trust
