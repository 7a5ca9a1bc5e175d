/*
 * Builds the identities, ledgers, leases and directories a host needs, dated from one hand-moved
 * clock. Advancing `waits` moves the monotonic and the wall time together, so deadlines, lease
 * expiry and directory ends come due in step, while `shift_ms` moves the wall time alone. Expiry
 * times are worked out when a helper is called, so advancing the clock afterwards uses up the time
 * given.
 */
#pragma once
// The company host suites' parts: clocks moved by hand (the monotonic side is
// the clock the host's waits park on), a chat session that counts what it is
// told, and leases and directories for one signed-in user.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "company/uuid_forms.hpp"
#include "company_directory/lease_kit.hpp"
#include "company_directory/snapshot_text.hpp"
#include "company_directory/verified_directory.hpp"
#include "trust/device_identity.hpp"
#include "trust/trust_store.hpp"
#include "company_host/host_clocks.hpp"
#include "support/wait_clock.hpp"
#include "trust/account_directory.hpp"

namespace velmar::company_host::test {

using company_directory::test::kCompany;
using company_directory::test::kOwner;
using company_directory::test::kPeer;
using company_directory::test::kSignIn;
using company_directory::test::kUser;
using company_directory::test::MemberText;

// The parse result is dereferenced directly, so the text must be a well-formed UUID.
inline Uuid id(const char* text) { return *company::parse_uuid_text(text); }

// The wall clock follows the monotonic one from a fixed moment after the
// epoch, unless set apart from it.
class TestClocks final : public company_directory::DirectoryClock {
 public:
  // With `waits` 5 s past its epoch and a shift of -2,000 ms, this gives 1,700,000,003,000 ms.
  std::chrono::system_clock::time_point wall() const override {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000)) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(waits->now().time_since_epoch()) +
           std::chrono::milliseconds(shift_ms.load());
  }
  std::chrono::steady_clock::time_point monotonic() const override { return waits->now(); }
  std::uint64_t wall_ms() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(wall().time_since_epoch()).count());
  }

  std::shared_ptr<ManualClock> waits = std::make_shared<ManualClock>();
  // Atomic, since the host's threads may read wall() while a test changes it.
  std::atomic<std::int64_t> shift_ms{0};
};

// Both halves use the same ManualClock, so one advance reaches the host's time readings and its
// parked waits.
inline HostClocks host_clocks(const std::shared_ptr<TestClocks>& clocks) { return {clocks, clocks->waits}; }

// Approves the identity's pair to a peer in `company` until `until_ms`
// (test wall clock).
inline void approve_in(trust::SharedTrustStore& ledger, const trust::DeviceIdentity& identity, const char* company,
                       std::uint64_t now_ms, std::uint64_t until_ms) {
  // Made for this call only: the ledger gets its user, device and public key, and the identity
  // itself is dropped on return.
  auto other = trust::DeviceIdentity::ephemeral(id(kPeer));
  const trust::DeviceRef local{identity.user(), identity.device(), identity.public_key()};
  const trust::DeviceRef peer{other.value().user(), other.value().device(), other.value().public_key()};
  // The end time goes before the current time here, the reverse of this function's own parameters;
  // both are std::uint64_t, so swapping them would still compile.
  EXPECT_TRUE(
      ledger.store.enroll_verified_pair(trust::Environment::production, id(company), local, peer, until_ms, now_ms).ok());
}

inline std::shared_ptr<trust::SharedTrustStore> approving_ledger(const trust::DeviceIdentity& identity,
                                                                 std::uint64_t now_ms, std::uint64_t until_ms,
                                                                 const char* company = kCompany) {
  auto ledger = std::make_shared<trust::SharedTrustStore>();
  approve_in(*ledger, identity, company, now_ms, until_ms);
  return ledger;
}

// Each call makes a separate identity, even for the same user, and the selection tests use this to
// get keys that differ. Share the pointer where the same device is meant.
inline std::shared_ptr<const trust::DeviceIdentity> device_of(const char* user) {
  return std::make_shared<const trust::DeviceIdentity>(trust::DeviceIdentity::ephemeral(id(user)).value());
}

// The defaults are evaluated for each object, so two leases share an AuthLifetime only when a
// caller passes the same one in. A negative `left` gives a lease that has already expired.
struct LeaseOf {
  std::chrono::milliseconds left = std::chrono::hours(2);
  std::uint64_t serial = 7;
  std::shared_ptr<cloud::AuthLifetime> lifetime = std::make_shared<cloud::AuthLifetime>();
  std::shared_ptr<const cloud_session::VerifiedBinding> binding = company_directory::test::binding_of(kUser);
};

inline std::shared_ptr<const cloud::TokenLease> lease(const TestClocks& clocks, LeaseOf spec = {}) {
  company_directory::test::LeaseSpec s;
  s.expires_at = clocks.wall() + spec.left;
  s.lifetime = std::move(spec.lifetime);
  s.binding = std::move(spec.binding);
  s.serial = spec.serial;
  return company_directory::test::lease_of(std::move(s));
}

// The team's directory verified under `under`, its snapshot ending `ahead_ms`
// from now.
inline company_directory::VerifiedCompanyDirectory directory(const std::shared_ptr<TestClocks>& clocks,
                                                             std::shared_ptr<const cloud::TokenLease> under,
                                                             std::vector<MemberText> members,
                                                             std::uint64_t ahead_ms = 60'000) {
  // One clock reading dates both ends: with `ahead_ms` at 3,000 the snapshot spans 4,000 ms, one
  // second of it already past.
  const auto now = clocks->wall_ms();
  const auto text = company_directory::test::snapshot_json({kCompany, std::move(members), now - 1'000, now + ahead_ms});
  auto snapshot = trust::directory::decode(text.dump());
  // The members and the lease must be ones that verify, as both results are unwrapped directly.
  auto verified = company_directory::verify_snapshot(std::move(snapshot).value(), id(kCompany), std::move(under),
                                                     company_directory::DirectoryRules{clocks});
  return std::move(verified).value();
}

}  // namespace velmar::company_host::test
