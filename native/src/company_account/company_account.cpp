/*
 * Holds the selected company's verified directory under a mutex beside a generation number, and
 * lets one request at a time through an atomic flag. A request reads generation(), does its slow
 * work, then hands its result to keep(), which stores it only if invalidate() has not run
 * meanwhile. CompanyResets forwards each reset to the account or to the cloud state, and does
 * nothing for one that is not joined or has gone.
 */
#include "company_account/company_account.hpp"

#include "company/account_error.hpp"

namespace velmar::company_account {

std::function<Result<Client, NativeError>()> configured_client() {
  return []() -> Result<Client, NativeError> {
    // Asked again on each call, so a failure is not remembered.
    auto client = company_directory::CompanyDirectoryClient::configured();
    if (!client) return fail(std::move(client).error());
    return std::make_shared<const company_directory::CompanyDirectoryClient>(std::move(client).value());
  };
}

Result<CompanyAccount::Running, NativeError> CompanyAccount::begin() {
  bool idle = false;
  if (!running_->compare_exchange_strong(idle, true)) return fail(NativeError::busy("Company account"));
  // Shares the flag itself, so the guard can clear it even after the account has gone.
  return Running(running_);
}

std::uint64_t CompanyAccount::generation() const {
  std::lock_guard guard(lock_);
  return generation_;
}

Result<Ok, NativeError> CompanyAccount::still(std::uint64_t generation) const {
  // The lock is gone when this returns, so the answer can already be old; keep() compares and
  // stores under one lock.
  if (this->generation() != generation) return fail(company::sign_in_again());
  return Ok{};
}

Result<Ok, NativeError> CompanyAccount::keep(std::uint64_t generation,
                                             company_directory::VerifiedCompanyDirectory directory) {
  std::lock_guard guard(lock_);
  if (generation_ != generation) return fail(company::sign_in_again());
  selected_ = std::move(directory);
  return Ok{};
}

std::optional<company_directory::VerifiedCompanyDirectory> CompanyAccount::selected() const {
  std::lock_guard guard(lock_);
  return selected_;
}

std::optional<company_directory::VerifiedCompanyDirectory> CompanyAccount::selected(const trust::Uuid& company) const {
  // Works on a copy, so snapshot() runs without the lock; a snapshot that fails counts as no
  // selection.
  auto held = selected();
  if (!held) return std::nullopt;
  auto snapshot = held->snapshot();
  if (!snapshot || (*snapshot)->account_id != company) return std::nullopt;
  return held;
}

void CompanyAccount::invalidate() noexcept {
  std::lock_guard guard(lock_);
  // A request that began at generation 4 finds 5 here and its keep() is refused.
  ++generation_;
  selected_.reset();
}

void CompanyResets::join(cloud::CloudState& cloud, std::weak_ptr<CompanyAccount> account) {
  auto own = cloud::cloud_account_states(cloud);
  std::lock_guard guard(lock_);
  cloud_ = std::move(own);
  account_ = std::move(account);
}

std::shared_ptr<CompanyAccount> CompanyResets::account() const {
  std::lock_guard guard(lock_);
  return account_.lock();
}

void CompanyResets::company_account() {
  // account() has released the lock before the reset runs.
  if (auto held = account()) held->invalidate();
}
void CompanyResets::device_setup() {
  if (auto held = account()) held->devices()->invalidate();
}
void CompanyResets::document_setup() {
  if (auto held = account()) held->documents()->invalidate();
}
void CompanyResets::session_actions() {
  std::shared_ptr<cloud::AccountResets> own;
  {
    std::lock_guard guard(lock_);
    own = cloud_;
  }
  if (own) own->session_actions();
}
void CompanyResets::identities() {
  std::shared_ptr<cloud::AccountResets> own;
  {
    std::lock_guard guard(lock_);
    own = cloud_;
  }
  if (own) own->identities();
}

}  // namespace velmar::company_account
