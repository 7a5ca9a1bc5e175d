#pragma once
// Restoring the selected device's chat trust: a background job that re-proves
// the session pair, opens the device's trust ledger from the keyring once on
// the blocking pool, proves the pair again, and hands the opened ledger back
// for comparisons and company keys. Every step and every later use checks
// that the verifier still has the same device under the same selection;
// the whole job ends within 5 s of the request.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

#include "company_device/chat_trust_seam.hpp"
#include "company_device/device_custody.hpp"
#include "company_device/device_verifier.hpp"
#include "company_device/job_kit.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::company_device {

struct RestoreScope {
  std::weak_ptr<CompanyDeviceVerifier> verifier;
  SharedDevice device;
  trust::Uuid selection{};

  // The verifier still selects this very device under this selection.
  Result<Ok, NativeError> check() const;
  // The same, for a caller holding the verifier's state lock.
  Result<Ok, NativeError> check_state(const VerifierState& state) const;
};

struct RestoredTrust {
  RestoreScope scope;
  std::shared_ptr<SharedTrustStore> store;
  GatePermit slot;

  Result<Ok, NativeError> check_for(const std::weak_ptr<CompanyDeviceVerifier>& verifier, const SharedDevice& device,
                                    const VerifierState& state) const;
  // The device's approved company keys, read from the restored ledger.
  static boost::asio::awaitable<Result<SharedKeys, NativeError>> approved_keys(
      std::shared_ptr<const RestoredTrust> trust);
};

struct RestoreFailure {
  enum class Kind { Account, Chat, Unavailable };
  Kind kind = Kind::Unavailable;
  trust::ChatError chat{trust::ChatErrorKind::Closed};

  NativeError error() const;
};

struct RestoreOutcome {
  std::shared_ptr<const RestoredTrust> trust;  // none on failure
  RestoreFailure failure;
};

namespace restoration {
NativeError unavailable();
}

class TrustRestoreJob {
 public:
  TrustRestoreJob(TrustRestoreJob&&) noexcept = default;
  TrustRestoreJob& operator=(TrustRestoreJob&&) = delete;
  ~TrustRestoreJob();

  static boost::asio::awaitable<Result<std::shared_ptr<const RestoredTrust>, NativeError>> wait(TrustRestoreJob job);

 private:
  friend Result<TrustRestoreJob, NativeError> restore(const std::shared_ptr<CompanyDeviceVerifier>& verifier,
                                                      std::shared_ptr<ProtectedStore> store,
                                                      LoadCredential load_credential);
  TrustRestoreJob(RestoreScope scope, std::shared_ptr<OutcomeChannel<RestoreOutcome>> outcome, Flag abandoned,
                  GatePermit slot, std::chrono::steady_clock::time_point deadline,
                  std::shared_ptr<const DirectoryClock> clock)
      : scope_(std::move(scope)),
        outcome_(std::move(outcome)),
        abandoned_(std::move(abandoned)),
        slot_(std::move(slot)),
        deadline_(deadline),
        clock_(std::move(clock)) {}

  RestoreScope scope_;
  std::shared_ptr<OutcomeChannel<RestoreOutcome>> outcome_;
  Flag abandoned_;
  GatePermit slot_;
  std::chrono::steady_clock::time_point deadline_;
  std::shared_ptr<const DirectoryClock> clock_;
};

// Starts restoring the selected device's trust from `store`. Returns at once.
Result<TrustRestoreJob, NativeError> restore(const std::shared_ptr<CompanyDeviceVerifier>& verifier,
                                             std::shared_ptr<ProtectedStore> store, LoadCredential load_credential);

}  // namespace velmar::company_device
