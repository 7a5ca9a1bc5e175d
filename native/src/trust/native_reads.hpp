#pragma once
// Admitted reads of a shared trust store. A trust check may touch the
// keyring and the lock file, so it runs on a thread of its own against a
// snapshot, with bounded concurrency and a 5 s deadline; an answer is
// refused once the ledger has changed, and a read that a publish overtook
// is tried again, at most three times.
//
// Called on a blocking thread: the call waits for its answer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/trust_store.hpp"

namespace velmar::trust {

// The answer of an admitted read. It holds one of the store's 8 request
// permits until it goes; holders call `check` before every use.
class TrustRead {
 public:
  TrustRead(std::weak_ptr<SharedTrustStore> store, Token trust_token, AdmissionPermit permit)
      : store_(std::move(store)), trust_token_(std::move(trust_token)), permit_(std::move(permit)) {}

  // Closed when the store is gone or closed; VerificationChanged when its
  // pair table changed since the read.
  Result<Ok, ChatError> check() const;

 private:
  std::weak_ptr<SharedTrustStore> store_;
  Token trust_token_;
  AdmissionPermit permit_;
};

// A check run on a snapshot of the store with the current time.
using TrustCheck = std::function<Result<Ok, ChatError>(TrustStore& snapshot, std::uint64_t now_ms)>;

inline constexpr std::chrono::seconds kReadDeadline{5};
inline constexpr std::chrono::milliseconds kAdmissionRetry{25};
inline constexpr int kReadAttempts = 3;

// `wait`: when all 8 requests are taken, try again every 25 ms until the
// deadline (then Expired) instead of answering Busy at once.
Result<TrustRead, ChatError> admitted_read(const std::shared_ptr<SharedTrustStore>& store, TrustCheck check, bool wait);

// Whether `identity` may join chat in this company now.
Result<TrustRead, ChatError> admitted_authorization(const std::shared_ptr<SharedTrustStore>& store,
                                                    Environment environment, const Uuid& company,
                                                    const DeviceRef& identity, bool wait);

}  // namespace velmar::trust
