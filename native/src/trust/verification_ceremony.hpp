#pragma once
// The comparison of two chat devices: both cards, both users pinned in the
// verified membership, and one digest that both sides derive whatever card
// each calls its own. It lives at most two minutes and never past the
// membership's expiry; confirming consumes it, and the verified pair it
// gives can be enrolled once.
//
// Every "now" is the chat core's wall clock in Unix milliseconds, passed by
// the caller; the lifetime is also held on a monotonic clock, so setting
// the wall clock back never stretches it.
#include <cstdint>
#include <memory>

#include "support/result.hpp"
#include "support/wait_clock.hpp"
#include "trust/chat_error.hpp"
#include "trust/shared_membership.hpp"
#include "trust/trust_store.hpp"
#include "trust/verification_card.hpp"

namespace velmar::trust {

inline constexpr std::uint64_t kCeremonyLifetimeMs = 120'000;

class VerifiedDevicePair;

class VerificationCeremony {
 public:
  struct Shown {
    VerificationCard local;  // card A
    VerificationCard other;  // card B
    Digest digest;
  };

  // `clock` keeps the monotonic deadline; tests move one by hand.
  static Result<VerificationCeremony, ChatError> begin(const VerificationCard& local, const VerificationCard& other,
                                                       std::shared_ptr<SharedMembership> membership, std::uint64_t now,
                                                       std::shared_ptr<WaitClock> clock = steady_wait_clock());

  Result<Ok, ChatError> check(std::uint64_t now) const;
  Result<Shown, ChatError> display(std::uint64_t now) const;
  // Consumes the ceremony whatever the answer: Unverified when `shown`
  // is not its digest.
  Result<VerifiedDevicePair, ChatError> confirm_independent_comparison(const Digest& shown, std::uint64_t now) &&;

 private:
  friend class VerifiedDevicePair;
  VerificationCeremony() = default;

  WaitClock::time_point deadline_{};
  std::shared_ptr<WaitClock> clock_;
  MembershipPin pin_;
  std::shared_ptr<SharedMembership> membership_;  // none once consumed
  std::uint64_t started_at_ = 0;
  VerificationCard local_;
  VerificationCard other_;
  Digest digest_{};
};

class VerifiedDevicePair {
 public:
  // Consumes the pair whatever the answer, so a comparison is enrolled at
  // most once: the lifetime and the pin are checked again, then both
  // devices go into `store` with `expires_at`.
  Result<Ok, ChatError> enroll_once(TrustStore& store, std::uint64_t expires_at, std::uint64_t now) &&;

 private:
  friend class VerificationCeremony;
  explicit VerifiedDevicePair(VerificationCeremony ceremony) : ceremony_(std::move(ceremony)) {}

  VerificationCeremony ceremony_;
};

// SHA-256 over the comparison label, the environment, the company and both
// cards, the one with the smaller (user, device) first.
Digest comparison_digest(const VerificationCard& a, const VerificationCard& b);

}  // namespace velmar::trust
