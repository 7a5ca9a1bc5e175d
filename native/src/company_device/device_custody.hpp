#pragma once
// Custody of the device's chat key for one company: a background job
// fetches and verifies the company's directory, derives the key scope of the
// signed-in user, loads the chat identity from the keyring or creates it,
// and hands back a prepared device bound to that directory and lease. Every
// later use re-checks the binding. At most 2 jobs run and at most 8 jobs'
// results live at once; a full gate answers busy at once.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "company_device/chat_trust_seam.hpp"
#include "company_device/job_kit.hpp"
#include "company_directory/company_client.hpp"
#include "company_directory/verified_directory.hpp"
#include "company_host/company_keys.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "trust/device_keys.hpp"
#include "trust/verification_card.hpp"

namespace velmar::company_device {

using company_directory::DirectoryClock;
using company_directory::Lease;
using company_directory::LoadCredential;
using company_directory::VerifiedCompanyDirectory;

inline constexpr std::chrono::seconds kJobDeadline{5};
inline constexpr std::size_t kKeyJobs = 2;
inline constexpr std::size_t kKeyResults = 8;

// Where the jobs run and which clock judges them.
struct JobPools {
  boost::asio::any_io_executor tasks;
  boost::asio::thread_pool* blocking = nullptr;
  std::shared_ptr<const DirectoryClock> clock;
};

// Loads (load set) or prepares the scope's identity; blocking.
using KeyOperation = std::function<Result<std::optional<trust::DeviceIdentity>, trust::KeyError>(
    const trust::DeviceKeys&, const trust::KeyScope&, bool load)>;
KeyOperation device_key_operation();

// The verified directory of a company under a lease.
using DirectoryFetch = std::function<boost::asio::awaitable<Result<VerifiedCompanyDirectory, NativeError>>(
    const trust::Uuid&, Lease, LoadCredential)>;
DirectoryFetch fetch_with(std::shared_ptr<const company_directory::CompanyDirectoryClient> client);

struct DeviceDescriptor {
  trust::Environment environment;
  trust::Uuid company;
  trust::Uuid user;
  trust::Uuid device;
  trust::PublicKey public_key;
  trust::Digest fingerprint;
};

using company_host::CompanyKeys;
using SharedKeys = std::shared_ptr<const CompanyKeys>;

class PreparedDevice {
 public:
  PreparedDevice(VerifiedCompanyDirectory directory, Lease lease, std::shared_ptr<const trust::DeviceIdentity> identity,
                 GatePermit slot, trust::KeyScope scope, std::shared_ptr<const DirectoryClock> clock)
      : directory_(std::move(directory)),
        lease_(std::move(lease)),
        identity_(std::move(identity)),
        slot_(std::move(slot)),
        scope_(scope),
        clock_(std::move(clock)) {}

  // The lease stands, the directory is usable and still this scope's, and
  // the signed-in user is the scope's and the identity's.
  Result<Ok, NativeError> check() const;
  Result<DeviceDescriptor, NativeError> descriptor() const;
  // This device's card, shown to the other device for comparison.
  Result<trust::VerificationCard, NativeError> verification_card() const;
  // The device's company keys, authorised by an admitted read of `store`
  // (with `permit` kept by the keys, and `authoriser` in place of the
  // ledger's own when given), re-checking the device every 25 ms meanwhile;
  // `keep` holds this device alive while the read runs.
  boost::asio::awaitable<Result<SharedKeys, NativeError>> approved_keys_with(
      std::shared_ptr<SharedTrustStore> store, std::optional<company_host::Authoriser> authoriser, GatePermit permit,
      std::shared_ptr<const void> keep, company_host::LedgerReads reads) const;

  const VerifiedCompanyDirectory& directory() const { return directory_; }
  const Lease& lease() const { return lease_; }
  const std::shared_ptr<const trust::DeviceIdentity>& identity() const { return identity_; }
  const GatePermit& slot() const { return slot_; }
  const trust::KeyScope& scope() const { return scope_; }
  const std::shared_ptr<const DirectoryClock>& clock() const { return clock_; }

 private:
  VerifiedCompanyDirectory directory_;
  Lease lease_;
  std::shared_ptr<const trust::DeviceIdentity> identity_;
  GatePermit slot_;
  trust::KeyScope scope_;
  std::shared_ptr<const DirectoryClock> clock_;
};

using SharedDevice = std::shared_ptr<const PreparedDevice>;

// What a job publishes.
struct JobResult {
  enum class Kind { Device, Account, Key, Unavailable };
  Kind kind = Kind::Unavailable;
  SharedDevice device;  // Device: none when load mode found no key
  trust::KeyError key{trust::KeyErrorKind::Access};
};

class CompanyDeviceCustody;

// The caller's handle on one job; dropping it abandons the job.
class DeviceKeyJob {
 public:
  DeviceKeyJob(DeviceKeyJob&&) noexcept = default;
  DeviceKeyJob& operator=(DeviceKeyJob&&) = delete;
  ~DeviceKeyJob();

  // The prepared device, none in load mode without a stored key, or the error.
  static boost::asio::awaitable<Result<SharedDevice, NativeError>> wait(DeviceKeyJob job);

 private:
  friend class CompanyDeviceCustody;
  DeviceKeyJob(std::shared_ptr<OutcomeChannel<JobResult>> outcome, std::weak_ptr<CompanyDeviceCustody> custody,
               Flag abandoned, Lease lease, GatePermit slot, std::chrono::steady_clock::time_point deadline,
               std::shared_ptr<const DirectoryClock> clock)
      : outcome_(std::move(outcome)),
        custody_(std::move(custody)),
        abandoned_(std::move(abandoned)),
        lease_(std::move(lease)),
        slot_(std::move(slot)),
        deadline_(deadline),
        clock_(std::move(clock)) {}

  std::shared_ptr<OutcomeChannel<JobResult>> outcome_;
  std::weak_ptr<CompanyDeviceCustody> custody_;
  Flag abandoned_;
  Lease lease_;
  GatePermit slot_;
  std::chrono::steady_clock::time_point deadline_;
  std::shared_ptr<const DirectoryClock> clock_;
};

class CompanyDeviceCustody : public std::enable_shared_from_this<CompanyDeviceCustody> {
 public:
  struct Parts {
    DirectoryFetch fetch;
    trust::DeviceKeys store;
    JobPools pools;
    KeyOperation key_operation = device_key_operation();
  };
  static std::shared_ptr<CompanyDeviceCustody> make(Parts parts);

  // Starts a job for `company`: load only (`load`) or prepare. Returns at once.
  Result<DeviceKeyJob, NativeError> start(Lease lease, const trust::Uuid& company, bool load,
                                          LoadCredential load_credential);

  const std::shared_ptr<TryGate>& key_gate() const { return key_gate_; }
  const std::shared_ptr<TryGate>& results_gate() const { return results_gate_; }

 private:
  explicit CompanyDeviceCustody(Parts parts) : parts_(std::move(parts)) {}
  friend struct CustodyJob;

  Parts parts_;
  std::shared_ptr<TryGate> key_gate_ = TryGate::make(kKeyJobs);
  std::shared_ptr<TryGate> results_gate_ = TryGate::make(kKeyResults);
};

// The session pair still holds: the lease stands and the stored
// credential, loaded now, matches its binding.
boost::asio::awaitable<Result<Ok, NativeError>> check_pair(Lease lease, LoadCredential load_credential,
                                                           std::shared_ptr<const DirectoryClock> clock);

NativeError key_error(trust::KeyError error);
NativeError unavailable();
// The card or comparison could not be completed.
NativeError verification_failed();

// The lease has not expired on `clock` and its lifetime stands.
bool lease_stands(const cloud::TokenLease& lease, const DirectoryClock& clock);

// `stage` raced against the job's abandoned flag, the lease's lifetime and
// the deadline: either flag gives the sign-in-again error, the deadline
// the unavailable error.
struct JobWatch {
  Flag abandoned;
  std::shared_ptr<cloud::AuthLifetime> lifetime;
  std::chrono::steady_clock::time_point deadline;
  std::shared_ptr<const DirectoryClock> clock;
  NativeError (*late)();
};
// The error that ends a watched stage now, if any.
std::optional<NativeError> watch(const JobWatch& watch);

}  // namespace velmar::company_device
