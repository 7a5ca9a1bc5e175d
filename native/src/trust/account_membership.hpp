#pragma once
// The chat core's view of who belongs to one company account now: built from
// a snapshot that passed validation, good until the snapshot's expiry on
// both the wall clock the caller passes and the monotonic clock, so setting
// the wall clock back never stretches it. Pins tie a device comparison to
// one revision of the membership.
//
// It has no lock of its own: its users share it inside one mutex, and each
// operation is short and never waits.
#include <cstdint>
#include <memory>

#include "support/result.hpp"
#include "support/wait_clock.hpp"
#include "trust/account_directory.hpp"
#include "trust/chat_error.hpp"

namespace velmar::trust {

struct MembershipPin {
  Uuid account{};
  std::uint64_t revision = 0;
  std::uint64_t expires_at = 0;
  Uuid first{};
  Uuid second{};
  Environment environment = Environment::production;

  bool operator==(const MembershipPin&) const = default;
};

// A validation failure as the chat core reports it.
ChatError chat_error_of(DirectoryError error);

class AccountMembership {
 public:
  // `clock` is the monotonic clock the deadline is kept on; tests move one by hand.
  static Result<AccountMembership, ChatError> from_verified_snapshot(
      AccountDirectorySnapshot snapshot, std::uint64_t now, std::shared_ptr<WaitClock> clock = steady_wait_clock());

  // A newer snapshot of the same account: a higher revision may change
  // anything; the same revision only the expiry, to a later one. Nothing
  // changes on failure.
  Result<Ok, ChatError> update_verified_snapshot(AccountDirectorySnapshot snapshot, std::uint64_t now);

  Result<Ok, ChatError> authorize_user(Environment environment, const Uuid& account, const Uuid& user,
                                       std::uint64_t now) const;
  Result<MembershipPin, ChatError> pin_users(Environment environment, const Uuid& account, const Uuid& first,
                                             const Uuid& second, std::uint64_t now) const;
  Result<Ok, ChatError> check_pin(const MembershipPin& pin, std::uint64_t now) const;

  const AccountDirectorySnapshot& snapshot() const { return snapshot_; }
  const MemberTable& members() const { return members_; }

 private:
  AccountMembership(AccountDirectorySnapshot snapshot, MemberTable members, WaitClock::time_point deadline,
                    std::shared_ptr<WaitClock> clock)
      : snapshot_(std::move(snapshot)), members_(std::move(members)), deadline_(deadline), clock_(std::move(clock)) {}

  Result<Ok, ChatError> check_scope(Environment environment, const Uuid& account, std::uint64_t now) const;
  Result<Ok, ChatError> check_deadline() const;
  Result<Ok, ChatError> check_active(const Uuid& user) const;

  AccountDirectorySnapshot snapshot_;
  MemberTable members_;
  WaitClock::time_point deadline_;
  std::shared_ptr<WaitClock> clock_;
};

}  // namespace velmar::trust
