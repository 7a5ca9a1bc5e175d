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
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/device_identity.hpp"
#include "trust/native_reads.hpp"
#include "trust/trust_store.hpp"
#include "trust/trust_types.hpp"

namespace velmar::company_host {

using trust::ChatError;
using trust::DeviceIdentity;
using trust::Environment;
using trust::Uuid;
// The device's trust ledger as its owners share it.
using SharedLedger = std::shared_ptr<trust::SharedTrustStore>;
// An admitted read, confirmed current with `check` before each use.
using SharedTrustRead = std::shared_ptr<const trust::TrustRead>;

// A holder kept alive with the keys or for a read (a restoration permit,
// a results-gate slot); only its lifetime matters.
using PermitHolder = std::shared_ptr<const void>;

using Authoriser = std::function<Result<Ok, ChatError>(trust::TrustStore& ledger, Environment environment,
                                                       const Uuid& company, const DeviceIdentity& identity,
                                                       std::uint64_t now_ms)>;

// Where the authorising read runs, and the clock its time is read from (the
// ledger's admission times the read itself).
struct LedgerReads {
  boost::asio::thread_pool& pool;
  HostClocks clocks;
};

struct CompanyKeys {
  std::shared_ptr<const DeviceIdentity> identity;
  SharedLedger store;
  Authoriser authoriser;
  Uuid company{};
  PermitHolder permit;
  PermitHolder slot;
  Environment environment = Environment::production;

  // Keys checked by the ledger's own local authorization, holding nothing.
  static CompanyKeys verified_native(Environment environment, const Uuid& company,
                                     std::shared_ptr<const DeviceIdentity> identity,
                                     SharedLedger store);

  // An admitted read showing the ledger approves these keys for `user` in
  // `company` and `environment` now, confirmed current before it is given;
  // any refusal is the sign-in-again error. Never waits for an admission.
  boost::asio::awaitable<Result<SharedTrustRead, NativeError>> authorize(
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
