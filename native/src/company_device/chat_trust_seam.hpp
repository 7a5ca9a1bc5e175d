#pragma once
// What the device jobs need of the chat trust ledger and the company chat
// keys, kept this narrow so the ledger's store and the keys' authoriser
// plug in as they are: a store of protected trust records, the opened
// ledger shared behind its own mutex, the opener that reads it once, and
// the authoriser that reads a device's approved company keys from it.
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/device_identity.hpp"
#include "trust/key_scope.hpp"
#include "trust/trust_types.hpp"

namespace velmar::company_device {

// The keychain store of the device's chat trust records.
class ProtectedStore {
 public:
  virtual ~ProtectedStore() = default;
};

// A trust ledger as opened from its record.
class OpenedLedger {
 public:
  virtual ~OpenedLedger() = default;
};

// The opened ledger as its holders share it: later readers lock it.
struct SharedLedger {
  std::mutex mutex;
  std::unique_ptr<OpenedLedger> ledger;
};

// Reads the device's record from the store (blocking); no record gives a
// new empty ledger.
using LedgerOpener =
    std::function<Result<std::unique_ptr<OpenedLedger>, trust::ChatError>(ProtectedStore&, const trust::LocalTrustScope&)>;

// The owner of a device's trust record: its scope and identity, refused
// when the scope's fingerprint refuses the pair.
Result<trust::LocalTrustScope, trust::KeyError> local_trust_scope(const trust::KeyScope& scope,
                                                                  const trust::DeviceIdentity& identity);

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
  std::shared_ptr<SharedLedger> store;
  // Kept alive by the keys for as long as they live (gate permits).
  std::vector<std::shared_ptr<const void>> holds;
};

using KeyAuthoriser =
    std::function<boost::asio::awaitable<Result<std::shared_ptr<const CompanyKeys>, trust::ChatError>>(KeysRequest)>;

}  // namespace velmar::company_device
