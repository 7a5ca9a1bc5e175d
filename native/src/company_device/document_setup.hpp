#pragma once
// Document setup: the one controller behind the account's document-key
// requests. One action runs at a time in the process; every step re-checks
// the action's flag, its two-minute deadline, the controller's generation
// and the account context (the receipt device setup issued, the lease, the
// verified directory). The outcome of the last successful action is kept
// and read back by the status request and by the company mailbox.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "company_device/device_custody.hpp"
#include "company_device/device_setup.hpp"
#include "company_device/job_kit.hpp"
#include "device_verification_ui/sheet_host.hpp"
#include "document_crypto/document_card.hpp"
#include "document_crypto/document_key_custody.hpp"
#include "document_crypto/document_trust.hpp"
#include "support/guarded.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/runtime.hpp"
#include "support/wait_clock.hpp"

namespace velmar::company_device {

inline constexpr std::size_t kRememberedRequests = 128;
inline constexpr std::chrono::seconds kRequestMemory{300};
inline constexpr std::chrono::seconds kDocumentActionLimit{120};
// A captured display reads back unchanged for this many whole seconds.
inline constexpr std::int64_t kFreshDisplaySeconds = 119;
inline constexpr std::chrono::milliseconds kDocumentCheckEvery{50};
inline constexpr std::uint64_t kApprovalLifeMs = 2'592'000'000;  // 30 days

// A key store, card or ledger operation failed inside a step.
NativeError storage_error();

// The reply of the status request and of every action.
struct DocumentDisplay {
  trust::Uuid company{}, user{};
  std::string state;  // "unprepared", "prepared" or "verified"
  std::optional<trust::Uuid> device;
  std::optional<std::string> card;
  std::uint64_t verified_devices = 0;
  std::optional<std::string> recovery_recipient;
  bool recovery_approved = false;

  static DocumentDisplay unprepared(const document_crypto::DocumentKeyScope& scope);
  // The same device and card with nothing the ledger said.
  DocumentDisplay stale() const;
  Json to_json() const;
  bool operator==(const DocumentDisplay&) const = default;
};

// What one request acts under, built by the company-account command.
struct DocumentContext {
  VerifiedCompanyDirectory directory;
  Lease lease;
  LoadCredential load_credential;
  // That the receipt device setup issued for this request still holds.
  CallerCheck check_receipt;
  std::shared_ptr<document_crypto::ProtectedStore> storage;
  document_crypto::DocumentKeyScope scope;

  Result<Ok, NativeError> check(const DirectoryClock& clock) const;
  // The active members' ids, ascending by their bytes.
  Result<std::vector<trust::Uuid>, NativeError> users(const DirectoryClock& clock) const;
  // The context holds and the stored session credential matches the lease.
  static boost::asio::awaitable<Result<Ok, NativeError>> pair(DocumentContext context,
                                                              std::shared_ptr<const DirectoryClock> clock);
};

struct PrepareDocument {};
struct LoadDocument {};
struct VerifyDocument {
  std::string card;
};
struct RevokeDocument {
  std::string card;
};
struct ReplaceDocument {
  std::string old_card, new_card;
};
struct ApproveRecovery {
  std::string recipient;
};
using DocumentAction =
    std::variant<PrepareDocument, LoadDocument, VerifyDocument, RevokeDocument, ReplaceDocument, ApproveRecovery>;

// A card's text form: the sign-in-again error unless it is the one
// canonical text, the storage error when its bytes are no card.
Result<document_crypto::DocumentCard, NativeError> decode_card(std::string_view text);

class DocumentSetup : public std::enable_shared_from_this<DocumentSetup> {
 public:
  struct Parts {
    std::shared_ptr<document_crypto::KeyStore> keys;
    boost::asio::thread_pool* blocking = nullptr;
    // Request memories, deadlines and the ledger's times run on it.
    std::shared_ptr<const DirectoryClock> clock = company_directory::system_directory_clock();
    // The review sheet's own two minutes run on it.
    std::shared_ptr<WaitClock> sheet_clock = steady_wait_clock();
  };

  // Shared by the running action's checks, its blocking steps and the guard
  // of its ledger write.
  struct Capture {
    std::shared_ptr<DocumentSetup> setup;
    trust::Uuid request{};
    std::uint64_t generation = 0;
    Flag cancelled;
    std::chrono::steady_clock::time_point deadline{};

    Result<Ok, NativeError> check(const DocumentContext& context) const;
  };

  // The registered action; dropping it unregisters it and, unless it
  // committed, clears the captured outcome.
  class Operation {
   public:
    Operation(Operation&& other) noexcept;
    Operation& operator=(Operation&&) = delete;
    ~Operation();

    // `work` with the checks at once, every 50 ms, and on its answer.
    template <class T>
    boost::asio::awaitable<Result<T, NativeError>> wait(const DocumentContext& context,
                                                        boost::asio::awaitable<Result<T, NativeError>> work) const;
    // body(context) on the blocking pool, checked before and after.
    template <class T, class Body>
    boost::asio::awaitable<Result<T, NativeError>> blocking(const DocumentContext& context, Body body) const;

    const Capture& capture() const { return capture_; }

   private:
    friend class DocumentSetup;
    Operation(GatePermit slot, Capture capture) : slot_(std::move(slot)), capture_(std::move(capture)) {}

    GatePermit slot_;
    Capture capture_;
    bool committed_ = false;
  };

  static std::shared_ptr<DocumentSetup> make(Parts parts);

  Result<Operation, NativeError> begin(const trust::Uuid& request);
  void cancel(const trust::Uuid& request);
  void invalidate() noexcept;
  Result<DocumentDisplay, NativeError> status(const DocumentContext& context);
  Result<std::optional<document_crypto::DocumentTrust>, NativeError> trust_for_scope(
      const document_crypto::DocumentKeyScope& scope, const cloud::AuthPermit& permit);

  static boost::asio::awaitable<Result<DocumentDisplay, NativeError>> execute(
      std::shared_ptr<DocumentSetup> setup, trust::Uuid request, DocumentAction action, DocumentContext context,
      std::shared_ptr<device_verification_ui::SheetHost> host);

  const Parts& parts() const { return parts_; }

 private:
  struct Selected {
    document_crypto::DocumentTrust trust;
    std::vector<trust::Uuid> users;
    DocumentDisplay display;
    std::chrono::steady_clock::time_point captured_at{};
    std::shared_ptr<cloud::AuthLifetime> permit;
    document_crypto::DocumentKeyScope scope;
  };
  struct Current {
    Flag cancelled;
    trust::Uuid request{};
  };
  struct State {
    std::deque<std::pair<trust::Uuid, std::chrono::steady_clock::time_point>> recent;
    std::shared_ptr<const Selected> selected;
    std::uint64_t generation = 0;
    std::optional<Current> current;
  };

  explicit DocumentSetup(Parts parts) : parts_(std::move(parts)) {}

  Result<Ok, NativeError> commit(Operation& operation, std::shared_ptr<const Selected> selected);
  void drop(Operation& operation) noexcept;
  // Work that cannot be joined ends in the unavailable error.
  template <class T, class Fn>
  boost::asio::awaitable<Result<T, NativeError>> joined(Fn fn) const;

  Parts parts_;
  std::shared_ptr<TryGate> gate_ = TryGate::make(2);
  Guarded<State> state_;
};

NativeError document_unavailable();

template <class T, class Fn>
boost::asio::awaitable<Result<T, NativeError>> DocumentSetup::joined(Fn fn) const {
  auto wrapped = [fn = std::move(fn)]() mutable -> std::optional<Result<T, NativeError>> { return fn(); };
  std::optional<Result<T, NativeError>> done;
  try {
    auto running = Runtime::on_blocking_pool(*parts_.blocking, std::move(wrapped));
    done = co_await std::move(running);
  } catch (...) {
    done.reset();
  }
  if (!done) co_return fail(document_unavailable());
  co_return std::move(*done);
}

template <class T>
boost::asio::awaitable<Result<T, NativeError>> DocumentSetup::Operation::wait(
    const DocumentContext& context, boost::asio::awaitable<Result<T, NativeError>> work) const {
  using Answer = Result<T, NativeError>;
  auto ticking = [this, &context]() -> std::optional<Answer> {
    if (auto now = capture_.check(context); !now) return Answer(fail(std::move(now).error()));
    return std::nullopt;
  };
  std::shared_ptr<const void> keep = capture_.setup;
  auto answer = co_await race(std::move(work), ticking, kDocumentCheckEvery, std::move(keep));
  // The work's answer, failed or not, counts only while the action stands.
  if (auto now = capture_.check(context); !now) co_return fail(std::move(now).error());
  co_return answer;
}

template <class T, class Body>
boost::asio::awaitable<Result<T, NativeError>> DocumentSetup::Operation::blocking(const DocumentContext& context,
                                                                                  Body body) const {
  if (auto now = capture_.check(context); !now) co_return fail(std::move(now).error());
  auto step = [capture = capture_, context, body = std::move(body)]() mutable -> Result<T, NativeError> {
    if (auto now = capture.check(context); !now) return fail(std::move(now).error());
    auto result = body(context);
    if (auto end = capture.check(context); !end) return fail(std::move(end).error());
    return result;
  };
  auto running = capture_.setup->joined<T>(std::move(step));
  co_return co_await wait<T>(context, std::move(running));
}

}  // namespace velmar::company_device
