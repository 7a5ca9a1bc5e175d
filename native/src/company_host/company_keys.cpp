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
                                         std::shared_ptr<SharedTrustLedger> store) {
  CompanyKeys keys;
  keys.identity = std::move(identity);
  keys.store = std::move(store);
  keys.authoriser = [](TrustLedger& ledger, Environment env, const Uuid& id, const DeviceIdentity& device,
                       std::uint64_t now_ms) { return ledger.authorize_local_identity(env, id, device, now_ms); };
  keys.company = company;
  keys.environment = environment;
  return keys;
}

boost::asio::awaitable<Result<std::shared_ptr<const TrustRead>, NativeError>> CompanyKeys::authorize(
    Uuid user, Uuid company, Environment environment, PermitHolder permit, LedgerReads reads) const {
  auto match = [&] {
    return company == this->company && environment == this->environment && identity && store &&
           identity->user() == user;
  };
  // Keys made for another company, environment or user never reach the ledger.
  if (!match()) co_return fail(company::sign_in_again());
  const auto deadline = reads.clocks.waits->now() + kAuthorizeLimit;
  // Everything the read uses, and the holders it keeps alive, go with it.
  auto read = [store = store, identity = identity, authoriser = authoriser, permit = std::move(permit),
               keys_permit = this->permit, keys_slot = this->slot, env = this->environment, id = this->company,
               clock = reads.clocks.readings, deadline] {
    // Optional only for the pool's sake: its results must have an empty form.
    return std::optional(store->read_owned(
        [&](TrustLedger& ledger) {
          return authoriser(ledger, env, id, *identity, trust::peer::unix_ms(clock->wall()));
        },
        deadline));
  };
  // The ledger ends the read at the deadline itself; a read that throws is
  // refused like any other failure.
  std::optional<Result<std::shared_ptr<const TrustRead>, ChatError>> outcome;
  try {
    outcome = co_await Runtime::on_blocking_pool(reads.pool, std::move(read));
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
  auto loaded = co_await cloud::auth_provider::cancellable(lifetime, load_credential());
  if (!loaded.ok()) co_return fail(loaded.error());
  const auto credential = std::move(loaded).value();
  if (lease->is_expired_at(clock->wall()) || lifetime->invalidated()) co_return fail(company::sign_in_again());
  auto binding = lease->verified_binding();
  if (!binding.ok() || !binding.value() || !binding.value()->matches(credential) || lifetime->invalidated())
    co_return fail(company::sign_in_again());
  co_return Ok{};
}

}  // namespace velmar::company_host
