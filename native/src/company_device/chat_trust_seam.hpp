#pragma once
// What the device jobs need of the chat trust ledger and the company chat
// keys: the ledger is the trust core's own (its keyring store, the opened
// store shared behind its mutex, and the opener that reads it once); the
// company keys are reached through this narrow authoriser, so the keys'
// builder plugs in as it is.
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <vector>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/device_identity.hpp"
#include "trust/trust_storage.hpp"
#include "trust/trust_store.hpp"
#include "trust/trust_types.hpp"

namespace velmar::company_device {

using trust::ProtectedStore;
using trust::SharedTrustStore;

// Reads the device's record from the store (blocking); no record gives a
// new empty ledger.
using LedgerOpener =
    std::function<Result<trust::TrustStore, trust::ChatError>(std::shared_ptr<ProtectedStore>, const trust::LocalTrustScope&)>;

// The approved company keys of one device, read from its ledger.
class CompanyKeys {
 public:
  virtual ~CompanyKeys() = default;
  // The read they came from is still current.
  virtual Result<Ok, trust::ChatError> check() const = 0;
};

struct KeysRequest {
  trust::Environment environment = trust::Environment::production;
  trust::Uuid company{};
  std::shared_ptr<const trust::DeviceIdentity> identity;
  std::shared_ptr<SharedTrustStore> store;
  // Kept alive by the keys for as long as they live (gate permits).
  std::vector<std::shared_ptr<const void>> holds;
};

using KeyAuthoriser =
    std::function<boost::asio::awaitable<Result<std::shared_ptr<const CompanyKeys>, trust::ChatError>>(KeysRequest)>;

}  // namespace velmar::company_device
