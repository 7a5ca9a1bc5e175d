#pragma once
// The device verifier: which prepared device device setup selected, under
// which selection id, and the one comparison it accepts now. Restorations
// and comparisons check every step against it, so selecting again or
// clearing makes their older work stale. It also carries their gates (2 for
// the trust storage, 8 for restorations) and the ledger opener.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "company_device/chat_trust_seam.hpp"
#include "company_device/device_custody.hpp"
#include "company_device/job_kit.hpp"
#include "support/guarded.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/wait_clock.hpp"
#include "trust/trust_types.hpp"
#include "trust/verification_ceremony.hpp"

namespace velmar::company_device {

inline constexpr std::size_t kStoragePermits = 2;
inline constexpr std::size_t kRestorations = 8;

// Enrols a confirmed pair into the store taken out of the restored trust,
// writing its record; blocking.
using EnrolPair = std::function<Result<Ok, trust::ChatError>(trust::VerifiedDevicePair pair, trust::TrustStore& store,
                                                             std::uint64_t expires_at, std::uint64_t now_ms)>;
EnrolPair enrol_once();

struct VerifierState {
  std::weak_ptr<const PreparedDevice> selected;
  trust::Uuid selection{};
  std::optional<trust::Uuid> ceremony_id;
};

class CompanyDeviceVerifier : public std::enable_shared_from_this<CompanyDeviceVerifier> {
 public:
  struct Parts {
    // Reads the device's trust record from the keyring.
    LedgerOpener open_ledger = &trust::TrustStore::open_native;
    // In place of the ledger's own approval of a device's company keys;
    // none in the product.
    std::optional<company_host::Authoriser> authoriser;
    JobPools pools;
    // Enrols the pair a comparison confirmed.
    EnrolPair enrol = enrol_once();
    // The clock the comparison sheet's answer is awaited on.
    std::shared_ptr<WaitClock> sheet_clock = steady_wait_clock();
  };
  static std::shared_ptr<CompanyDeviceVerifier> make(Parts parts);

  // Selects `device` under a new selection id; every older restoration and
  // comparison is stale from then on.
  Result<Ok, NativeError> select(SharedDevice device);
  void clear_selection();
  void cancel_pending(const trust::Uuid& ceremony_id);

  // Runs fn(state) under the state lock, as `Guarded::with` does.
  template <class Fn>
  auto with_state(Fn&& fn, bool take_over = false) {
    return state_.with(std::forward<Fn>(fn), take_over);
  }

  const std::shared_ptr<TryGate>& storage_gate() const { return storage_gate_; }
  const std::shared_ptr<TryGate>& restoration_gate() const { return restoration_gate_; }
  const Parts& parts() const { return parts_; }

 private:
  explicit CompanyDeviceVerifier(Parts parts) : parts_(std::move(parts)) {}

  Parts parts_;
  std::shared_ptr<TryGate> storage_gate_ = TryGate::make(kStoragePermits);
  std::shared_ptr<TryGate> restoration_gate_ = TryGate::make(kRestorations);
  Guarded<VerifierState> state_;
};

// `device` is the selected one under `selection` and the accepted ceremony
// is `ceremony_id`; called with the state locked.
Result<Ok, NativeError> check_selection(const VerifierState& state, const SharedDevice& device,
                                        const trust::Uuid& selection, const trust::Uuid& ceremony_id);

// Both name the same verifier, gone or not.
inline bool same_verifier(const std::weak_ptr<CompanyDeviceVerifier>& a, const std::weak_ptr<CompanyDeviceVerifier>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// A fresh version 4 id.
trust::Uuid random_uuid_v4();

}  // namespace velmar::company_device
