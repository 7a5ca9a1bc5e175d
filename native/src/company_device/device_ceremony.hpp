#pragma once
// The comparison of this device with another member's, run for the device
// the verifier selected over the trust restored for that selection: both
// users see a code derived from both devices' cards, type the other screen's
// code into the native sheet, and the confirmed pair is enrolled into the
// restored store. Every step re-checks that the selection, the restored
// trust, the directory, the session pair and a short deadline still hold;
// after the approval everything ends within 5 s.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "company_device/device_custody.hpp"
#include "company_device/device_verifier.hpp"
#include "company_device/trust_restore.hpp"
#include "device_verification_ui/sheet_host.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "trust/verification_card.hpp"
#include "trust/verification_ceremony.hpp"

namespace velmar::company_device {

// Succeeds while the device's pair still belongs to the signed-in session.
using PairCheck = std::function<boost::asio::awaitable<Result<Ok, NativeError>>(SharedDevice)>;

inline constexpr std::chrono::milliseconds kSheetCheckEvery{100};
inline constexpr std::chrono::milliseconds kApprovedCheckEvery{50};
inline constexpr std::chrono::seconds kAfterApproval{5};
inline constexpr std::uint64_t kPairLifetimeMs = 2'592'000'000;  // 30 days
inline constexpr std::size_t kShownNameLimit = 100;              // code points

using MonotonicPoint = std::chrono::steady_clock::time_point;

// One begun comparison. Dropping it gives the verifier's ceremony slot back.
class PendingVerification {
 public:
  PendingVerification(PendingVerification&& other) noexcept;
  PendingVerification& operator=(PendingVerification&&) = delete;
  ~PendingVerification();

  // The selection, the ceremony id and the restored trust still hold; with
  // the verifier's state locked.
  Result<Ok, NativeError> check_state(const VerifierState& state) const;
  Result<Ok, NativeError> check_current(MonotonicPoint deadline) const;
  // Both cards and the comparison code, while everything still holds.
  Result<trust::VerificationCeremony::Shown, NativeError> display() const;
  // `pair_check` for the device, while this stays current until `deadline`.
  boost::asio::awaitable<Result<Ok, NativeError>> current_pair(MonotonicPoint deadline, PairCheck pair_check) const;

  // Shows the sheet on `host` and, once the user approves with the other
  // device's code, enrols the pair.
  static boost::asio::awaitable<Result<Ok, NativeError>> verify_in_native_dialog(
      PendingVerification pending, std::shared_ptr<device_verification_ui::SheetHost> host, PairCheck pair_check);

  const trust::Uuid& ceremony_id() const { return ceremony_id_; }

 private:
  friend Result<PendingVerification, NativeError> begin_restored(const std::shared_ptr<CompanyDeviceVerifier>&,
                                                                 const trust::VerificationCard&,
                                                                 const std::shared_ptr<const RestoredTrust>&);
  PendingVerification(trust::VerificationCeremony ceremony, std::weak_ptr<CompanyDeviceVerifier> verifier,
                      SharedDevice device, std::shared_ptr<const RestoredTrust> restored, GatePermit permit,
                      const trust::Uuid& selection, const trust::Uuid& ceremony_id);

  std::optional<trust::VerificationCeremony> ceremony_;
  std::weak_ptr<CompanyDeviceVerifier> verifier_;
  SharedDevice device_;
  std::shared_ptr<SharedTrustStore> store_;
  GatePermit permit_;
  trust::Uuid selection_{};
  trust::Uuid ceremony_id_{};
  std::shared_ptr<const RestoredTrust> restored_;
  bool live_ = true;
};

// A view of a pending comparison that keeps nothing alive, watched while
// the enrolment runs. Dropping it gives the ceremony slot back as well.
class VerificationWaiter {
 public:
  explicit VerificationWaiter(std::weak_ptr<CompanyDeviceVerifier> verifier, std::weak_ptr<const PreparedDevice> device,
                              const trust::Uuid& selection, const trust::Uuid& ceremony_id,
                              std::optional<std::weak_ptr<const RestoredTrust>> restored)
      : verifier_(std::move(verifier)),
        device_(std::move(device)),
        selection_(selection),
        ceremony_id_(ceremony_id),
        restored_(std::move(restored)) {}
  VerificationWaiter(const VerificationWaiter&) = delete;
  VerificationWaiter& operator=(const VerificationWaiter&) = delete;
  ~VerificationWaiter();

  Result<Ok, NativeError> check_current(MonotonicPoint deadline, const DirectoryClock& clock) const;

 private:
  std::weak_ptr<CompanyDeviceVerifier> verifier_;
  std::weak_ptr<const PreparedDevice> device_;
  trust::Uuid selection_{};
  trust::Uuid ceremony_id_{};
  std::optional<std::weak_ptr<const RestoredTrust>> restored_;
};

// Begins comparing the selected device with `peer` over `restored`; a newer
// call makes an earlier pending comparison stale.
Result<PendingVerification, NativeError> begin_restored(const std::shared_ptr<CompanyDeviceVerifier>& verifier,
                                                        const trust::VerificationCard& peer,
                                                        const std::shared_ptr<const RestoredTrust>& restored);

// The sheet's text naming both members and both devices.
std::string sheet_text(const trust::AccountDirectorySnapshot& snapshot, const trust::VerificationCard& local,
                       const trust::VerificationCard& other);

}  // namespace velmar::company_device
