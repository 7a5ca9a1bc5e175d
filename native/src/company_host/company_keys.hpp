#pragma once
// The device's chat keys for one company, with the trust ledger they are
// authorised against, and the two checks made before the keys are relied
// on: an admitted read proving the ledger approves this device in this
// company now, and the pair check proving the stored session credential
// still matches the lease in use. Neither retries.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "cloud/token_lease.hpp"
#include "company_directory/company_client.hpp"
#include "company_host/host_clocks.hpp"
#include "company_host/trust_ledger.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::company_host {

// A holder kept alive with the keys or for a read (a restoration permit,
// a results-gate slot); only its lifetime matters.
using PermitHolder = std::shared_ptr<const void>;

using Authoriser = std::function<Result<Ok, ChatError>(TrustLedger& ledger, Environment environment,
                                                       const Uuid& company, const DeviceIdentity& identity,
                                                       std::uint64_t now_ms)>;

// The longest an authorising read of the ledger may take; the ledger ends it.
inline constexpr std::chrono::seconds kAuthorizeLimit{5};

// Where the authorising read runs, and the clocks its time and deadline are
// read from.
struct LedgerReads {
  boost::asio::thread_pool& pool;
  HostClocks clocks;
};

struct CompanyKeys {
  std::shared_ptr<const DeviceIdentity> identity;
  std::shared_ptr<SharedTrustLedger> store;
  Authoriser authoriser;
  Uuid company{};
  PermitHolder permit;
  PermitHolder slot;
  Environment environment = Environment::production;

  // Keys checked by the ledger's own local authorization, holding nothing.
  static CompanyKeys verified_native(Environment environment, const Uuid& company,
                                     std::shared_ptr<const DeviceIdentity> identity,
                                     std::shared_ptr<SharedTrustLedger> store);

  // An admitted read showing the ledger approves these keys for `user` in
  // `company` and `environment` now, confirmed current before it is given;
  // any refusal is the sign-in-again error. Never waits for an admission.
  boost::asio::awaitable<Result<std::shared_ptr<const TrustRead>, NativeError>> authorize(
      Uuid user, Uuid company, Environment environment, PermitHolder permit,
      LedgerReads reads) const;
};

// The stored credential, loaded while the lease's lifetime stands, still
// belongs to the lease's verified session. The loader's own error is
// returned unchanged; every other failure is the sign-in-again error.
boost::asio::awaitable<Result<Ok, NativeError>> check_current_pair(
    std::shared_ptr<const cloud::TokenLease> lease, company_directory::LoadCredential load_credential,
    std::shared_ptr<const company_directory::DirectoryClock> clock);

}  // namespace velmar::company_host
