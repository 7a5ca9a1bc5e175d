/*
 * Builds a verified directory from a snapshot and a lease, and judges it afresh at each use.
 * verify_snapshot tests the account, environment and members, then turns the nearer of the lease's
 * end and the snapshot's end into a monotonic deadline. From then on snapshot() is the gate: it
 * weighs the lifetime, the wall clock and the deadline, and expires_at() passes through it before
 * working out an end. Copies share the snapshot and the lease, so an ended lifetime closes them
 * all.
 */
#include "company_directory/verified_directory.hpp"

#include <algorithm>
#include <limits>

#include "cloud_session/session_credential.hpp"
#include "company/account_error.hpp"
#include "company/uuid_forms.hpp"

namespace velmar::company_directory {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

bool lifetime_ended(const cloud::TokenLease& lease) {
  return !lease.lifetime() || lease.lifetime()->invalidated();
}

}  // namespace

Result<const AccountDirectorySnapshot*, NativeError> VerifiedCompanyDirectory::snapshot() const {
  if (lifetime_ended(*lease_)) return fail(company::sign_in_again());
  const auto wall = clock_->wall();
  VELMAR_TRY(std::uint64_t now, now_ms(*clock_));
  if (wall >= lease_->expires_at()) return fail(company::sign_in_again());
  // Read again: the lifetime may have ended while the clocks were read.
  if (lifetime_ended(*lease_)) return fail(company::sign_in_again());
  if (clock_->monotonic() >= deadline_) return fail(company::sign_in_again());
  // The window includes issued_at and excludes expires_at: with 1000 and 5000, a now of 1000
  // passes and a now of 5000 fails.
  if (snapshot_->issued_at > now || snapshot_->expires_at <= now) return fail(company::sign_in_again());
  // Borrowed: the pointer holds only while this directory or a copy of it keeps the snapshot
  // alive.
  return snapshot_.get();
}

Result<std::uint64_t, NativeError> VerifiedCompanyDirectory::expires_at() const {
  VELMAR_TRY(const AccountDirectorySnapshot* usable, snapshot());
  // The deadline may pass between the check in snapshot() and this reading, and a negative
  // remainder cast to unsigned would become a huge time left.
  const auto left = std::max(deadline_ - clock_->monotonic(), Deadline::duration::zero());
  const auto left_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(left).count());
  VELMAR_TRY(std::uint64_t now, now_ms(*clock_));
  const std::uint64_t until = left_ms > std::numeric_limits<std::uint64_t>::max() - now
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : now + left_ms;
  return std::min(until, usable->expires_at);
}

bool VerifiedCompanyDirectory::matches_lease(const cloud::TokenLease& lease) const {
  return lease_->serial() == lease.serial() && lease_->lifetime() == lease.lifetime();
}

VerifiedCompanyDirectory VerifiedCompanyDirectory::bounded_by(Deadline at) const {
  return VerifiedCompanyDirectory(snapshot_, lease_, std::min(deadline_, at), clock_);
}

Result<VerifiedCompanyDirectory, NativeError> verify_snapshot(AccountDirectorySnapshot snapshot,
                                                              const trust::Uuid& company,
                                                              std::shared_ptr<const cloud::TokenLease> lease,
                                                              const DirectoryRules& rules) {
  const DirectoryClock& clock = *rules.clock;
  VELMAR_TRY(std::uint64_t now, now_ms(clock));

  auto binding = lease->verified_binding();
  if (!binding.ok()) return fail(company::sign_in_again());
  // The user looked for among the members comes from the lease's own binding, not from the caller
  // or the snapshot.
  const auto user = company::parse_uuid_text((*binding)->userId);
  if (!user) return fail(company::sign_in_again());

  if (!trust::directory::validate(snapshot, now)) return fail(company::sign_in_again());
  if (snapshot.account_id != company) return fail(company::sign_in_again());
  if (snapshot.environment != trust::Environment::production) return fail(company::sign_in_again());
  // An invited or removed member has no place in a directory a device acts on.
  const bool all_active = std::all_of(snapshot.members.begin(), snapshot.members.end(),
                                      [](const AccountMember& m) { return m.state == MemberState::active; });
  if (!all_active) return fail(company::sign_in_again());
  const bool member = std::any_of(snapshot.members.begin(), snapshot.members.end(), [&](const AccountMember& m) {
    return m.user == *user && m.state == MemberState::active;
  });
  if (!member) return fail(company::sign_in_again());

  VELMAR_TRY(nanoseconds remaining, lease->remaining_lifetime_at(clock.wall()));
  // The window's end as time left from the reading above; a snapshot already
  // past it leaves none. Capped by the lease's time left, so the sum below
  // cannot overflow the monotonic clock.
  const std::uint64_t window_ms = snapshot.expires_at > now ? snapshot.expires_at - now : 0;
  // Rounded up so that a fraction cannot hide the nearer end: with 1500.4 ms left on the lease and
  // a 1500 ms window, 1500 < 1501 picks the window, while rounding down would make them equal and
  // run 0.4 ms past it.
  const auto remaining_ms = static_cast<std::uint64_t>(std::chrono::ceil<milliseconds>(remaining).count());
  const nanoseconds left = window_ms < remaining_ms
                               ? nanoseconds(milliseconds(static_cast<milliseconds::rep>(window_ms)))
                               : remaining;
  const auto deadline = clock.monotonic() + std::chrono::duration_cast<VerifiedCompanyDirectory::Deadline::duration>(left);

  VerifiedCompanyDirectory verified(std::make_shared<const AccountDirectorySnapshot>(std::move(snapshot)),
                                    std::move(lease), deadline, rules.clock);
  // The new directory must pass its own gate too, since the lifetime or the time left may have
  // ended during the checks above.
  VELMAR_TRY_VOID(verified.snapshot());
  return verified;
}

}  // namespace velmar::company_directory
