/*
 * Takes two cards through a comparison to an enrolled pair. begin() checks the cards, pins both
 * users in the membership and fixes the digest and the deadline. Showing, confirming and enrolling
 * each pass through check() first, so expiry or a failed pin stops any of them. The state moves
 * one way, from the ceremony into the verified pair and out of it on enrolment, and an empty
 * membership_ marks an object as spent.
 */
#include "trust/verification_ceremony.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <tuple>
#include <vector>

#include "trust/ed25519.hpp"

namespace velmar::trust {
namespace {

constexpr ChatError kCeremonyExpired{ChatErrorKind::Expired};

// 42 characters and the terminating zero: 43 bytes hashed.
constexpr std::string_view kComparisonLabel = "velmar community chat device comparison v1";
static_assert(kComparisonLabel.size() == 42);

// Adds 64 bytes: 16 of user, 16 of device, 32 of key. The fixed widths make separators needless.
void append_card(std::vector<std::uint8_t>& out, const VerificationCard& card) {
  for (const auto* part : {&card.user, &card.device}) out.insert(out.end(), part->begin(), part->end());
  out.insert(out.end(), card.key.begin(), card.key.end());
}

// A tie would need equal users and devices, which begin() refuses.
bool comes_first(const VerificationCard& a, const VerificationCard& b) {
  return std::tie(a.user, a.device) < std::tie(b.user, b.device);
}

DeviceRef device_of(const VerificationCard& card) { return {card.user, card.device, card.key}; }

}  // namespace

Digest comparison_digest(const VerificationCard& a, const VerificationCard& b) {
  std::vector<std::uint8_t> bytes;
  // 42 label bytes, the zero, the environment byte, 16 of company and two cards of 64: 188.
  bytes.reserve(188);
  bytes.insert(bytes.end(), kComparisonLabel.begin(), kComparisonLabel.end());
  bytes.push_back(0);
  bytes.push_back(static_cast<std::uint8_t>(a.environment));
  // Environment and company come from `a` alone, so swapping the cards gives the same digest only
  // when both agree on them; begin() makes sure of that before it calls.
  bytes.insert(bytes.end(), a.company.begin(), a.company.end());
  const bool a_first = comes_first(a, b);
  append_card(bytes, a_first ? a : b);
  append_card(bytes, a_first ? b : a);
  return sha256(bytes);
}

Result<VerificationCeremony, ChatError> VerificationCeremony::begin(const VerificationCard& local,
                                                                    const VerificationCard& other,
                                                                    std::shared_ptr<SharedMembership> membership,
                                                                    std::uint64_t now,
                                                                    std::shared_ptr<WaitClock> clock) {
  VELMAR_TRY_VOID(local.validate());
  VELMAR_TRY_VOID(other.validate());
  // The cards must share environment and company but differ in user, device and key, so a card
  // compared with itself is refused.
  if (local.environment != other.environment || local.company != other.company || local.user == other.user ||
      local.device == other.device || local.key == other.key)
    return fail(ChatError{ChatErrorKind::InvalidKey});
  VELMAR_TRY(MembershipPin pin, with_membership(*membership, [&](AccountMembership& held) {
               return held.pin_users(local.environment, local.company, local.user, other.user, now);
             }));
  const std::uint64_t remaining = pin.expires_at - now;  // the pin holds only before its expiry
  VerificationCeremony ceremony;
  // The shorter limit wins: a pin with 30,000 ms left gives a deadline 30 seconds away, one with
  // ten minutes left gives 120 seconds.
  ceremony.deadline_ = clock->now() + std::chrono::milliseconds(std::min(remaining, kCeremonyLifetimeMs));
  ceremony.clock_ = std::move(clock);
  ceremony.pin_ = pin;
  ceremony.membership_ = std::move(membership);
  ceremony.started_at_ = now;
  ceremony.local_ = local;
  ceremony.other_ = other;
  ceremony.digest_ = comparison_digest(local, other);
  return ceremony;
}

Result<Ok, ChatError> VerificationCeremony::check(std::uint64_t now) const {
  // Has to come first: a consumed ceremony has also lost its clock, which is dereferenced below.
  if (!membership_) return fail(ChatError{ChatErrorKind::Closed});
  // Testing for a time before the start first keeps the subtraction from wrapping. With a start at
  // 1,000,000, a pin that lasts longer passes at 1,119,999 and is expired at 1,120,000.
  if (now < started_at_ || now >= pin_.expires_at || now - started_at_ >= kCeremonyLifetimeMs) return fail(kCeremonyExpired);
  // Catches a wall clock set back to a time still after the start, which the line above cannot
  // notice.
  if (clock_->now() >= deadline_) return fail(kCeremonyExpired);
  return with_membership(*membership_, [&](AccountMembership& held) { return held.check_pin(pin_, now); });
}

Result<VerificationCeremony::Shown, ChatError> VerificationCeremony::display(std::uint64_t now) const {
  VELMAR_TRY_VOID(check(now));
  return Shown{local_, other_, digest_};
}

Result<VerifiedDevicePair, ChatError> VerificationCeremony::confirm_independent_comparison(const Digest& shown,
                                                                                           std::uint64_t now) && {
  // The state leaves this object before anything can fail, so a wrong digest or an expiry uses it
  // up too. Later calls find no membership and get Closed.
  VerificationCeremony ceremony = std::move(*this);
  membership_.reset();
  // Runs before the comparison, so an expired ceremony answers Expired even when the digest is
  // wrong.
  VELMAR_TRY_VOID(ceremony.check(now));
  // sodium_memcmp takes the same time wherever the bytes differ.
  if (sodium_memcmp(shown.data(), ceremony.digest_.data(), shown.size()) != 0)
    return fail(ChatError{ChatErrorKind::Unverified});
  return VerifiedDevicePair(std::move(ceremony));
}

Result<Ok, ChatError> VerifiedDevicePair::enroll_once(TrustStore& store, std::uint64_t expires_at,
                                                      std::uint64_t now) && {
  // As in confirming, the pair is emptied first; a second call gets Closed from check() and never
  // reaches the store.
  VerificationCeremony ceremony = std::move(ceremony_);
  ceremony_.membership_.reset();
  VELMAR_TRY_VOID(ceremony.check(now));
  return store.enroll_verified_pair(ceremony.local_.environment, ceremony.local_.company, device_of(ceremony.local_),
                                    device_of(ceremony.other_), expires_at, now);
}

}  // namespace velmar::trust
