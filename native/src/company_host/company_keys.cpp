#include "company_host/company_keys.hpp"

#include <optional>

#include "cloud_session/session_credential.hpp"
#include "company/account_error.hpp"
#include "cloud/auth_provider.hpp"
#include "support/runtime.hpp"
#include "trust/now_ms.hpp"

namespace velmar::company_host {

CompanyKeys CompanyKeys::verified_native(Environment environment, const Uuid& company,
                                         std::shared_ptr<const DeviceIdentity> identity,
                                         SharedLedger store) {
  CompanyKeys keys;
  keys.identity = std::move(identity);
  keys.store = std::move(store);
  keys.authoriser = [](trust::TrustStore& ledger, Environment env, const Uuid& id, const DeviceIdentity& device,
                       std::uint64_t now_ms) {
    return ledger.authorize_local_identity(env, id, {device.user(), device.device(), device.public_key()}, now_ms);
  };
  keys.company = company;
  keys.environment = environment;
  return keys;
}

boost::asio::awaitable<Result<SharedTrustRead, NativeError>> CompanyKeys::authorize(
    Uuid user, Uuid company, Environment environment, PermitHolder permit, LedgerReads reads) const {
  auto match = [&] {
    return company == this->company && environment == this->environment && identity && store &&
           identity->user() == user;
  };
  // Keys made for another company, environment or user never reach the ledger.
  if (!match()) co_return fail(company::sign_in_again());
  // The holders live as long as the read is awaited. What the check uses
  // goes with the check itself: the ledger's read may run on after its
  // deadline answered, but it must not keep a gate permit past the answer.
  auto read = [store = store, permit = std::move(permit), keys_permit = this->permit, keys_slot = this->slot,
               check = [identity = identity, authoriser = authoriser, env = this->environment, id = this->company,
                        clock = reads.clocks.readings](trust::TrustStore& ledger, std::uint64_t) {
                 // The time is the host's wall clock, not the one the read
                 // passes, so every check of one selection reads one clock.
                 return authoriser(ledger, env, id, *identity, trust::peer::unix_ms(clock->wall()));
               }] {
    // Never waits for an admission; the ledger ends the read at its deadline.
    auto answer = trust::admitted_read(store, check, false);
    // Optional only for the pool's sake: its results must have an empty form.
    std::optional<Result<SharedTrustRead, ChatError>> shared;
    if (answer.ok())
      shared.emplace(std::make_shared<const trust::TrustRead>(std::move(answer).value()));
    else
      shared.emplace(fail(answer.error()));
    return shared;
  };
  // A read that throws is refused like any other failure.
  std::optional<Result<SharedTrustRead, ChatError>> outcome;
  try {
    auto reading = Runtime::on_blocking_pool(reads.pool, std::move(read));
    outcome = co_await std::move(reading);
  } catch (...) {
    outcome.reset();
  }
  if (!outcome || !outcome->ok()) co_return fail(company::sign_in_again());
  auto answer = std::move(*outcome).value();
  if (!answer || !match() || !answer->check().ok()) co_return fail(company::sign_in_again());
  co_return answer;
}

boost::asio::awaitable<Result<Ok, NativeError>> check_current_pair(
    std::shared_ptr<const cloud::TokenLease> lease, company_directory::LoadCredential load_credential,
    std::shared_ptr<const company_directory::DirectoryClock> clock) {
  auto lifetime = lease->lifetime();
  if (!lifetime || lifetime->invalidated()) co_return fail(company::sign_in_again());
  // Named first: this compiler may destroy a temporary of an awaited
  // expression twice.
  auto loading = cloud::auth_provider::cancellable(lifetime, load_credential());
  auto loaded = co_await std::move(loading);
  if (!loaded.ok()) co_return fail(loaded.error());
  const auto credential = std::move(loaded).value();
  if (lease->is_expired_at(clock->wall()) || lifetime->invalidated()) co_return fail(company::sign_in_again());
  auto binding = lease->verified_binding();
  if (!binding.ok() || !binding.value() || !binding.value()->matches(credential) || lifetime->invalidated())
    co_return fail(company::sign_in_again());
  co_return Ok{};
}

}  // namespace velmar::company_host
