#pragma once
// What the card, ceremony and chat session suites share: two members'
// cards in the fixture's company account, and a shared membership built
// from a snapshot on a monotonic clock moved by hand.
#include <memory>
#include <optional>

#include "support/wait_clock.hpp"
#include "trust/directory_fixture.hpp"
#include "trust/shared_membership.hpp"
#include "trust/trust_fixture.hpp"
#include "trust/verification_card.hpp"

namespace velmar::trust::ceremony_fixture {

using snapshot_fixture::kNow;
using snapshot_fixture::member_id;

inline const Uuid kAccountId = snapshot_fixture::uuid(snapshot_fixture::kAccount);
inline const Uuid kFirst = snapshot_fixture::uuid(member_id(1));
inline const Uuid kSecond = snapshot_fixture::uuid(member_id(2));

// Member n's device, with a real key of its own.
inline VerificationCard card_of(unsigned n) {
  return {Environment::production, kAccountId, snapshot_fixture::uuid(member_id(n)),
          fixture::uuid(0x70, static_cast<std::uint8_t>(n)), fixture::key_of(static_cast<std::uint8_t>(40 + n))};
}

// A snapshot valid from `issued_at` to `expires_at`.
inline Json window_json(std::uint64_t issued_at, std::uint64_t expires_at, std::uint64_t revision = 7) {
  Json json = snapshot_fixture::snapshot_json(2, revision);
  json["issued_at"] = issued_at;
  json["expires_at"] = expires_at;
  return json;
}

inline std::shared_ptr<SharedMembership> shared_membership(const Json& json, std::uint64_t now,
                                                           std::shared_ptr<WaitClock> clock) {
  auto made = AccountMembership::from_verified_snapshot(snapshot_fixture::decoded(json), now, std::move(clock));
  return std::make_shared<SharedMembership>(std::move(made).value());
}

template <class T>
std::optional<ChatError> error_of(const Result<T, ChatError>& r) {
  if (r.ok()) return std::nullopt;
  return r.error();
}

// Marks the membership poisoned the way a holder failing half-way does.
inline void poison(SharedMembership& membership) {
  try {
    membership.with([](AccountMembership&) -> bool { throw std::runtime_error("holder failed"); });
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velmar::trust::ceremony_fixture
