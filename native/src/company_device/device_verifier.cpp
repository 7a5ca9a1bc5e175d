/*
 * Guards the verifier's one shared state: a weakly held device, its selection id and an optional
 * ceremony id. `select` replaces the first two and drops the third under one lock.
 * `check_selection` compares all three, so a caller holding older values is told to sign in again.
 */
#include "company_device/device_verifier.hpp"

#include <sodium.h>

#include "company/account_error.hpp"

namespace velmar::company_device {

using company::sign_in_again;

trust::Uuid random_uuid_v4() {
  trust::Uuid id{};
  randombytes_buf(id.data(), id.size());
  // Keeps the low four bits and sets the version: 0xAB becomes 0x4B. The next line sets the
  // variant the same way: 0xFF becomes 0xBF.
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
  return id;
}

EnrolPair enrol_once() {
  return [](trust::VerifiedDevicePair pair, trust::TrustStore& store, std::uint64_t expires_at, std::uint64_t now_ms) {
    return std::move(pair).enroll_once(store, expires_at, now_ms);
  };
}

std::shared_ptr<CompanyDeviceVerifier> CompanyDeviceVerifier::make(Parts parts) {
  return std::shared_ptr<CompanyDeviceVerifier>(new CompanyDeviceVerifier(std::move(parts)));
}

Result<Ok, NativeError> CompanyDeviceVerifier::select(SharedDevice device) {
  VELMAR_TRY_VOID(device->check());
  const auto selection = random_uuid_v4();
  const auto done = with_state([&](VerifierState& state) {
    state.selection = selection;
    state.selected = device;
    state.ceremony_id.reset();
    return true;
  });
  if (!done) return fail(verification_failed());
  return Ok{};
}

void CompanyDeviceVerifier::clear_selection() {
  with_state(
      [](VerifierState& state) {
        // The selection id stays; the emptied pointer is enough to make `check_selection` fail.
        state.selected.reset();
        state.ceremony_id.reset();
        return true;
      },
      true);
}

void CompanyDeviceVerifier::cancel_pending(const trust::Uuid& ceremony_id) {
  with_state(
      [&](VerifierState& state) {
        // A late cancel for an older comparison leaves a newer one in place.
        if (state.ceremony_id == ceremony_id) state.ceremony_id.reset();
        return true;
      },
      true);
}

Result<Ok, NativeError> check_selection(const VerifierState& state, const SharedDevice& device,
                                        const trust::Uuid& selection, const trust::Uuid& ceremony_id) {
  VELMAR_TRY_VOID(device->check());
  // The pointer is weak, so a device that has been freed counts as not selected.
  const auto selected = state.selected.lock();
  if (!selected || selected != device || state.selection != selection || state.ceremony_id != ceremony_id)
    return fail(sign_in_again());
  return Ok{};
}

}  // namespace velmar::company_device
