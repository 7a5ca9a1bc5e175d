#pragma once
// What company chat needs of the device's trust ledger: admitted reads that
// never wait for an admission, and the local authorization check run inside
// one. The chat trust core's store fills these; tests give a ledger of their
// own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/device_identity.hpp"
#include "trust/trust_types.hpp"

namespace velmar::company_host {

using trust::ChatError;
using trust::DeviceIdentity;
using trust::Environment;
using trust::Uuid;

// The ledger as a read sees it, admitted and on a blocking thread.
class TrustLedger {
 public:
  virtual ~TrustLedger() = default;
  // The device may chat in `company` now: the ledger is not suspended, its
  // binding holds, and an unchanged pair for the identity, with its key,
  // expires after `now_ms`.
  virtual Result<Ok, ChatError> authorize_local_identity(Environment environment, const Uuid& company,
                                                         const DeviceIdentity& identity, std::uint64_t now_ms) = 0;
};

// The answer of an admitted read; it holds its admission while it lives.
class TrustRead {
 public:
  virtual ~TrustRead() = default;
  // The ledger has not changed since the read.
  virtual Result<Ok, ChatError> check() const = 0;
};

using TrustReadFn = std::function<Result<Ok, ChatError>(TrustLedger&)>;

// The device's shared trust ledger.
class SharedTrustLedger {
 public:
  virtual ~SharedTrustLedger() = default;
  // Runs `read` against the admitted ledger; Busy at once when every
  // admission is taken, Expired once the steady clock passes `deadline`.
  // Blocks: called on the blocking pool.
  virtual Result<std::shared_ptr<const TrustRead>, ChatError> read_owned(
      TrustReadFn read, std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace velmar::company_host
