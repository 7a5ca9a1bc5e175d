/*
 * Holds at most one active session behind one lock and replaces it whole, so the id a caller holds
 * goes stale at the next install, switch, renewal or invalidation. Calls on an existing session
 * pass that id back and are answered Closed when it no longer matches. A replacement runs in a
 * fixed order: every check first, then the old peers are ended, then the new session is stored and
 * a new generation published. The epochs recorded per environment outlive the sessions, which is
 * what stops an old epoch from being installed again.
 */
#include "trust/chat_session.hpp"

#include <utility>

#include "trust/random_uuid.hpp"

namespace velmar::trust {
namespace {

constexpr ChatError kSessionClosed{ChatErrorKind::Closed};
constexpr ChatError kSessionExpired{ChatErrorKind::Expired};
constexpr ChatError kSessionAlreadyUsed{ChatErrorKind::AlreadyUsed};
constexpr ChatError kSessionNotMember{ChatErrorKind::NotMember};

// Runs fn(State&) under the state lock; Closed when it is poisoned.
template <class Fn>
auto with_state(Guarded<session::State>& state, Fn&& fn) -> decltype(fn(std::declval<session::State&>())) {
  // Two layers of failure meet here: the outer answer is empty when fn could not run, while the
  // inner Result is fn's own and passes through unchanged.
  auto answer = state.with(std::forward<Fn>(fn));
  if (!answer) return fail(kSessionClosed);
  return std::move(*answer);
}

// With epoch 5 recorded for an environment, 4 and 5 count as used and 6 does not. An environment
// without a record has used none.
bool epoch_used(const session::State& state, const VerifiedScope& scope) {
  const auto found = state.epochs.find(scope.environment);
  return found != state.epochs.end() && found->second >= scope.epoch;
}

}  // namespace

NativeChatSession::NativeChatSession(ChatClocks clocks)
    : clocks_(std::move(clocks)), generation_(random_uuid_v4()) {}

NativeChatSession::~NativeChatSession() { invalidate(); }

// The value is random and unrelated to the session id; it only tells watchers that something
// changed.
void NativeChatSession::publish_generation() { generation_.publish(random_uuid_v4()); }

// Other copies of a handle may live on outside the slots, so clearing the map alone might not end
// a peer. The explicit terminate does, and the one made later by the last handle then has no
// effect. Connections are closed on their own executor, so the state lock is not held for that.
void NativeChatSession::end_peers(session::State& state) {
  for (auto& [key, slot] : state.slots)
    if (slot.peer) (*slot.peer)->terminate(std::nullopt);
  state.slots.clear();
}

// Pointers obtained from current() dangle after this, so callers copy what they still need first.
// The epochs are left alone.
void NativeChatSession::clear(session::State& state) {
  state.active.reset();
  end_peers(state);
}

// The pointer leads into state: use it only under the state lock and before clear().
Result<session::Active*, ChatError> NativeChatSession::current(session::State& state, const Uuid& expected) {
  if (!state.active || state.active->id != expected) return fail(kSessionClosed);
  return &*state.active;
}

Result<Ok, ChatError> NativeChatSession::validate_scope(const VerifiedScope& scope, const Uuid& user,
                                                        SharedMembership& membership) const {
  const std::uint64_t now = clocks_.wall();
  if (scope.epoch == 0 || !is_uuid_v4(scope.company)) return fail(kSessionExpired);
  // The first test also guards the subtraction, which would wrap for a deadline in the past. With
  // now at 1,000,000, a deadline of 1,600,000 passes and 1,600,001 is refused.
  if (now >= scope.deadline || scope.deadline - now > kMaxScopeAheadMs) return fail(kSessionExpired);
  return with_membership(membership, [&](AccountMembership& held) {
    return held.authorize_user(scope.environment, scope.company, user, now);
  });
}

Result<Uuid, ChatError> NativeChatSession::install_verified_session(const VerifiedScope& scope,
                                                                    SharedIdentity identity, SharedTrust trust,
                                                                    SharedMembershipHandle membership) {
  if (!identity || !trust || !membership) return fail(kSessionClosed);
  // Checked before the state lock is taken, so a refused scope never touches the running session.
  VELMAR_TRY_VOID(validate_scope(scope, identity->user(), *membership));
  return with_state(state_, [&](session::State& state) -> Result<Uuid, ChatError> {
    // Tested under the same lock hold that records the epoch, so of two concurrent installs with
    // epoch 7 only one gets through.
    if (epoch_used(state, scope)) return fail(kSessionAlreadyUsed);
    clear(state);
    const Uuid id = random_uuid_v4();
    state.epochs[scope.environment] = scope.epoch;
    state.active = session::Active{id, std::move(identity), std::move(trust), std::move(membership), scope};
    publish_generation();
    return id;
  });
}

Result<Uuid, ChatError> NativeChatSession::switch_verified_company(const Uuid& expected, const VerifiedScope& scope,
                                                                   SharedIdentity identity, SharedTrust trust,
                                                                   SharedMembershipHandle membership) {
  if (!identity || !trust || !membership) return fail(kSessionClosed);
  VELMAR_TRY_VOID(validate_scope(scope, identity->user(), *membership));
  return with_state(state_, [&](session::State& state) -> Result<Uuid, ChatError> {
    VELMAR_TRY(session::Active * active, current(state, expected));
    if (clocks_.wall() >= active->scope.deadline) return fail(kSessionExpired);
    // A switch stays within the credential of the running session: same environment, epoch and
    // user, and a deadline that may be equal or earlier but not later. Only the company has to
    // differ.
    if (scope.environment != active->scope.environment || scope.epoch != active->scope.epoch) return fail(kSessionClosed);
    if (identity->user() != active->identity->user()) return fail(ChatError{ChatErrorKind::Unverified});
    if (scope.deadline > active->scope.deadline) return fail(kSessionExpired);
    if (scope.company == active->scope.company) return fail(ChatError{ChatErrorKind::Busy});
    // From here on `active` dangles. The epoch needs no new record, because the running session
    // already recorded the same one.
    clear(state);
    const Uuid id = random_uuid_v4();
    state.active = session::Active{id, std::move(identity), std::move(trust), std::move(membership), scope};
    publish_generation();
    return id;
  });
}

Result<Uuid, ChatError> NativeChatSession::renew_verified_credential(const Uuid& expected, const VerifiedScope& scope,
                                                                     AccountDirectorySnapshot snapshot) {
  return renew_verified(expected, scope, std::move(snapshot));
}

Result<Uuid, ChatError> NativeChatSession::refresh_verified_membership(const Uuid& expected,
                                                                       AccountDirectorySnapshot snapshot) {
  return renew_verified(expected, std::nullopt, std::move(snapshot));
}

// Shared by both renewals: with a scope the credential is replaced too, without one the old epoch
// and deadline stay. Either way the session gets a new id and its peers are ended.
Result<Uuid, ChatError> NativeChatSession::renew_verified(const Uuid& expected,
                                                          const std::optional<VerifiedScope>& scope,
                                                          AccountDirectorySnapshot snapshot) {
  return with_state(state_, [&](session::State& state) -> Result<Uuid, ChatError> {
    VELMAR_TRY(session::Active * active, current(state, expected));
    if (clocks_.wall() >= active->scope.deadline) return fail(kSessionExpired);
    const std::uint64_t t = clocks_.wall();
    // The candidate only checks the snapshot; the shared membership is then
    // updated in place, so every holder sees the new one at once.
    VELMAR_TRY(AccountMembership built, AccountMembership::from_verified_snapshot(snapshot, t, clocks_.steady));
    if (built.snapshot().environment != active->scope.environment ||
        built.snapshot().account_id != active->scope.company)
      return fail(kSessionNotMember);
    const Uuid& user = active->identity->user();
    // The window and the monotonic deadline (Expired), then the user (NotMember).
    VELMAR_TRY_VOID(built.authorize_user(active->scope.environment, active->scope.company, user, t));
    VerifiedScope next = active->scope;
    if (scope) {
      // The epoch must be above both the running one and the highest recorded: from 5, a renewal
      // needs at least 6.
      if (scope->environment != active->scope.environment || scope->company != active->scope.company ||
          scope->epoch <= active->scope.epoch || epoch_used(state, *scope))
        return fail(kSessionAlreadyUsed);
      // `built` is moved from here and not read again; `user` refers to the active identity, so it
      // stays valid.
      SharedMembership candidate(std::move(built));
      VELMAR_TRY_VOID(validate_scope(*scope, user, candidate));
      next = *scope;
    }
    // The last step that can refuse the call. Session, peers and epochs are still untouched, so a
    // refusal here leaves them as they were.
    VELMAR_TRY_VOID(with_membership(*active->membership, [&](AccountMembership& held) {
      return held.update_verified_snapshot(std::move(snapshot), t);
    }));
    // Built before clear(), which destroys the Active these handles are copied from.
    session::Active renewed{random_uuid_v4(), active->identity, active->trust, active->membership, next};
    clear(state);
    // For a plain membership refresh this writes the same epoch again.
    state.epochs[next.environment] = next.epoch;
    const Uuid id = renewed.id;
    state.active = std::move(renewed);
    publish_generation();
    return id;
  });
}

Result<Ok, ChatError> NativeChatSession::suspend_peers(const Uuid& expected) {
  return with_state(state_, [&](session::State& state) -> Result<Ok, ChatError> {
    VELMAR_TRY(session::Active * active, current(state, expected));
    if (clocks_.wall() >= active->scope.deadline) return fail(kSessionExpired);
    end_peers(state);
    // The session id stays the same, so the generation is the only sign of the change.
    publish_generation();
    return Ok{};
  });
}

// Needs no expected id and may be called with no session open. The answer of the lock is ignored,
// so a new generation is published even when the state could not be reached.
void NativeChatSession::invalidate() {
  state_.with([](session::State& state) {
    clear(state);
    return true;
  });
  publish_generation();
}

Result<Ok, ChatError> NativeChatSession::add_peer(const Uuid& expected, const Uuid& key, peer::PeerHandle peer) {
  return with_state(state_, [&](session::State& state) -> Result<Ok, ChatError> {
    VELMAR_TRY_VOID(current(state, expected));
    // A key already present keeps its peer. The refused handle is dropped with the parameter,
    // which ends the new peer if that was its last copy.
    auto [slot, added] = state.slots.try_emplace(key);
    if (!added) return fail(ChatError{ChatErrorKind::Busy});
    slot->second.peer = std::move(peer);
    publish_generation();
    return Ok{};
  });
}

}  // namespace velmar::trust
