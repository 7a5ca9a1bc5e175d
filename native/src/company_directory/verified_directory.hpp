#pragma once
// A company's directory snapshot verified on this device for one company and
// one signed-in account: valid by its own rules when verified, production
// only, every member active, the signed-in user among them. It holds the
// lease it was verified under and a monotonic deadline no later than the
// lease's expiry or the snapshot's end; every user asks `snapshot()` right
// before each use, so it is never used once any of them has passed.
#include <chrono>
#include <cstdint>
#include <memory>

#include "cloud/token_lease.hpp"
#include "company_directory/directory_clock.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "trust/account_directory.hpp"
#include "trust/trust_types.hpp"

namespace velmar::company_directory {

using trust::AccountDirectorySnapshot;
using trust::AccountMember;
using trust::MemberState;

// The clock every verification uses.
struct DirectoryRules {
  std::shared_ptr<const DirectoryClock> clock;
};

class VerifiedCompanyDirectory {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // The snapshot while the directory is usable; else the sign-in-again error.
  Result<const AccountDirectorySnapshot*, NativeError> snapshot() const;
  // When it stops being usable, in Unix milliseconds: never past the
  // snapshot's own end.
  Result<std::uint64_t, NativeError> expires_at() const;
  // Verified under a lease of the same serial and the very same signed-in
  // lifetime (identity, not equal contents).
  bool matches_lease(const cloud::TokenLease& lease) const;

  const std::shared_ptr<const cloud::TokenLease>& lease() const { return lease_; }
  Deadline deadline() const { return deadline_; }
  // The same directory with its deadline brought forward to `at` when that
  // is earlier.
  VerifiedCompanyDirectory bounded_by(Deadline at) const;

 private:
  friend Result<VerifiedCompanyDirectory, NativeError> verify_snapshot(AccountDirectorySnapshot snapshot,
                                                                       const trust::Uuid& company,
                                                                       std::shared_ptr<const cloud::TokenLease> lease,
                                                                       const DirectoryRules& rules);
  VerifiedCompanyDirectory(std::shared_ptr<const AccountDirectorySnapshot> snapshot,
                           std::shared_ptr<const cloud::TokenLease> lease, Deadline deadline,
                           std::shared_ptr<const DirectoryClock> clock)
      : snapshot_(std::move(snapshot)), lease_(std::move(lease)), deadline_(deadline), clock_(std::move(clock)) {}

  // Immutable, so copies may share it.
  std::shared_ptr<const AccountDirectorySnapshot> snapshot_;
  std::shared_ptr<const cloud::TokenLease> lease_;
  Deadline deadline_;
  std::shared_ptr<const DirectoryClock> clock_;
};

// Checks `snapshot` for `company` under `lease` and gives the verified
// directory, or the sign-in-again error (the lease's own error when its
// lifetime is found ended).
Result<VerifiedCompanyDirectory, NativeError> verify_snapshot(AccountDirectorySnapshot snapshot,
                                                              const trust::Uuid& company,
                                                              std::shared_ptr<const cloud::TokenLease> lease,
                                                              const DirectoryRules& rules);

}  // namespace velmar::company_directory
