#pragma once
// Device setup: the one controller behind the account's device requests. It
// prepares or loads this device's company chat key, restores its trust,
// shows the device for comparison, runs the comparison with another device
// and remembers the result as the company's selected device. One operation
// runs at a time and every wait re-checks it against its own flag, the
// lease and the caller's check; `invalidate` starts a new generation that
// makes older operations and document receipts stale.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "company_device/device_ceremony.hpp"
#include "company_device/device_custody.hpp"
#include "company_device/device_verifier.hpp"
#include "company_device/trust_restore.hpp"
#include "company_host/company_host.hpp"
#include "device_verification_ui/sheet_host.hpp"
#include "document_crypto/document_key_record.hpp"
#include "support/guarded.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::company_device {

inline constexpr std::size_t kRememberedCancels = 64;
inline constexpr std::chrono::seconds kCancelMemory{10};
inline constexpr std::chrono::milliseconds kOperationCheckEvery{50};

using Client = std::shared_ptr<const company_directory::CompanyDirectoryClient>;
// The caller's own check, run at every step: its error is passed on as is.
using CallerCheck = std::function<Result<Ok, NativeError>()>;

struct Services {
  Client client;
  std::shared_ptr<CompanyDeviceCustody> custody;
  std::shared_ptr<CompanyDeviceVerifier> verifier;
  std::shared_ptr<company_host::CompanyHost> host;
};

// The device a completed prepare or verify selected; never changes.
struct Selected {
  std::string card;
  SharedDevice device;
  std::shared_ptr<const RestoredTrust> trust;
  Lease lease;
  trust::Uuid company{};
  trust::Uuid device_id{};
  bool verified = false;
};

// The device as the account interface shows it.
struct DeviceDisplay {
  trust::Uuid company{};
  trust::Uuid device{};
  std::string card;
  bool verified = false;

  Json to_json() const;
};
// JSON null for no device.
Json device_json(const std::optional<DeviceDisplay>& display);

// Proof that this device is the selected, set-up one of the session that
// asked for it, checked again before each document use.
struct DocumentDeviceReceipt {
  std::weak_ptr<const Selected> selected;
  std::shared_ptr<cloud::AuthLifetime> lifetime;
  std::uint64_t generation = 0;
  document_crypto::DocumentKeyScope scope;
};

// Builds the services over a company client (once per process).
using BuildServices = std::function<std::shared_ptr<const Services>(Client)>;
// The custody over `keys`, the verifier and the company host, on `pools`
// and `clocks`.
BuildServices standard_services(JobPools pools, company_host::HostClocks clocks, trust::DeviceKeys keys);

class DeviceSetup;

// One running setup operation; destroying it ends the operation (and, when
// it stored nothing, clears the selection, the verifier's and the host's).
class Operation {
 public:
  Operation(Operation&& other) noexcept;
  Operation& operator=(Operation&&) = delete;
  ~Operation();

  Result<Ok, NativeError> check(const CallerCheck& caller, const cloud::TokenLease& lease) const;
  // `work` while the operation is checked at once and then every 50 ms,
  // and once more on its answer.
  template <class T>
  boost::asio::awaitable<Result<T, NativeError>> wait(const CallerCheck& caller, const Lease& lease,
                                                      boost::asio::awaitable<Result<T, NativeError>> work) const;

  const trust::Uuid& request() const { return request_; }

 private:
  friend class DeviceSetup;
  Operation(std::shared_ptr<DeviceSetup> setup, std::shared_ptr<std::atomic<bool>> flag, const trust::Uuid& request,
            std::uint64_t generation)
      : setup_(std::move(setup)), flag_(std::move(flag)), request_(request), generation_(generation) {}

  std::shared_ptr<DeviceSetup> setup_;
  std::shared_ptr<std::atomic<bool>> flag_;
  trust::Uuid request_{};
  std::uint64_t generation_ = 0;
  bool done_ = false;
};

class DeviceSetup : public std::enable_shared_from_this<DeviceSetup> {
 public:
  struct Parts {
    BuildServices build;
    // Cancel memories and lease expiry are judged on it.
    std::shared_ptr<const DirectoryClock> clock;
  };
  static std::shared_ptr<DeviceSetup> make(Parts parts);

  Result<std::shared_ptr<const Services>, NativeError> services(Client client);
  Result<Operation, NativeError> begin(const trust::Uuid& request);
  void cancel(const trust::Uuid& request);
  void invalidate() noexcept;

  Result<std::optional<DeviceDisplay>, NativeError> status(const trust::Uuid& company, const CallerCheck& check);
  Result<DeviceDisplay, NativeError> display(const Selected& selected) const;
  Result<DeviceDisplay, NativeError> display_current(const Selected& selected, const Services& services) const;

  // Prepares (or with `load`, only loads) this device's key for `company`
  // and selects it; none when loading found no key.
  static boost::asio::awaitable<Result<std::optional<DeviceDisplay>, NativeError>> prepare(
      std::shared_ptr<DeviceSetup> setup, trust::Uuid request, trust::Uuid company, bool load, Client client,
      Lease lease, LoadCredential load_credential, CallerCheck check, std::shared_ptr<ProtectedStore> trust_store);
  // Compares the selected device with the one `card_text` describes on the
  // sheet of `host`, and selects it as verified.
  static boost::asio::awaitable<Result<DeviceDisplay, NativeError>> verify(
      std::shared_ptr<DeviceSetup> setup, trust::Uuid request, trust::Uuid company, std::string card_text,
      std::shared_ptr<device_verification_ui::SheetHost> host, LoadCredential load_credential, CallerCheck check);

  Result<DocumentDeviceReceipt, NativeError> document_receipt(const trust::Uuid& company, std::uint8_t environment,
                                                              const cloud::TokenLease& lease);
  Result<Ok, NativeError> check_document_receipt(const DocumentDeviceReceipt& receipt);

 private:
  friend class Operation;
  struct Current {
    std::shared_ptr<std::atomic<bool>> flag;
    trust::Uuid request{};
  };
  struct State {
    std::deque<std::pair<trust::Uuid, std::chrono::steady_clock::time_point>> cancelled;
    std::uint64_t generation = 0;
    std::shared_ptr<const Services> services;
    std::shared_ptr<const Selected> selected;
    std::optional<Current> current;
  };

  explicit DeviceSetup(Parts parts) : parts_(std::move(parts)) {}

  // Stores `candidate` for `operation` when nothing made it stale.
  Result<DeviceDisplay, NativeError> store(Operation& operation, std::shared_ptr<const Selected> candidate,
                                           DeviceDisplay display, const CallerCheck& check);
  void drop(Operation& operation) noexcept;

  Parts parts_;
  Guarded<State> state_;
};

// The operation's flag, lease and caller's check, then its standing in the
// controller; the sign-in-again error when it no longer runs.
template <class T>
boost::asio::awaitable<Result<T, NativeError>> Operation::wait(const CallerCheck& caller, const Lease& lease,
                                                               boost::asio::awaitable<Result<T, NativeError>> work) const {
  using Answer = Result<T, NativeError>;
  bool stopped = false;
  auto ticking = [this, &caller, &lease, &stopped]() -> std::optional<Answer> {
    if (auto now = check(caller, *lease); !now) {
      stopped = true;
      return Answer(fail(std::move(now).error()));
    }
    return std::nullopt;
  };
  auto answer = co_await race(std::move(work), ticking, kOperationCheckEvery, lease);
  if (stopped) co_return answer;
  // The work's answer, failed or not, counts only while the operation stands.
  if (auto now = check(caller, *lease); !now) co_return fail(std::move(now).error());
  co_return answer;
}

}  // namespace velmar::company_device
