#pragma once
// What the device jobs need of the chat trust ledger: the trust core's own
// keyring store, the opened store shared behind its mutex, and the opener
// that reads it once (a test swaps the opener).
#include <functional>
#include <memory>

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

}  // namespace velmar::company_device
