/*
 * Keeps trust records as binary keyring items, with each operation run as a time-limited desktop
 * call. NativeRecords admits production scopes and makes a TrustTransaction around a lock the
 * caller already holds. The transaction's methods copy their arguments into a closure, and bounded
 * adds a share of the lock to it before running it on another thread. Insert and replace are each
 * a look followed by a store, which are two separate keyring calls, so they rely on that lock to
 * keep other writers out between them.
 */
#include "platform/chat_trust_keychain.hpp"

#include <string>

#include "platform/secret_service_items.hpp"
#include "secret_items/secret_items.hpp"

namespace velmar {
namespace {

using trust::ChatError;
using trust::ChatErrorKind;
using trust::RecordBytes;

const std::string kTrustService(secret_items::kService);
constexpr const char* kTrustLabel = "Velmar chat trust record";
// The one error the transaction reports: a keyring failure, a time-out, a quit and a thread that
// did not start look the same to the caller.
constexpr ChatError kTrustClosed{ChatErrorKind::Closed};

// Each keyring call bounded; the lock and a copy of the data go with the
// call, so both outlive a call given up on.
class TrustTransaction final : public trust::RecordTransaction {
 public:
  // The limit applies to each operation by itself, not to the transaction as a whole.
  TrustTransaction(std::shared_ptr<const UniqueFd> lock, std::chrono::milliseconds limit, DesktopCalls& calls)
      : lock_(std::move(lock)), limit_(limit), calls_(calls) {}

  Result<std::optional<RecordBytes>, ChatError> get(std::string_view account) override {
    return bounded<std::optional<RecordBytes>>([account = std::string(account)](GCancellable* cancellable) {
      return lookup(account, cancellable);
    });
  }

  // Answers false and leaves the stored data alone when the account already has an item; true
  // means this call stored it.
  Result<bool, ChatError> insert(std::string_view account, std::span<const std::uint8_t> data) override {
    return bounded<bool>([account = std::string(account), data = RecordBytes(data.begin(), data.end())](
                             GCancellable* cancellable) -> Result<bool, ChatError> {
      auto there = secret_service::exists(kTrustService, account, cancellable);
      if (!there) return fail(kTrustClosed);
      if (*there) return false;
      if (!secret_service::store_binary(kTrustService, account, kTrustLabel, data, cancellable)) return fail(kTrustClosed);
      return true;
    });
  }

  Result<Ok, ChatError> replace(std::string_view account, std::span<const std::uint8_t> data) override {
    return bounded<Ok>([account = std::string(account), data = RecordBytes(data.begin(), data.end())](
                           GCancellable* cancellable) -> Result<Ok, ChatError> {
      auto there = secret_service::exists(kTrustService, account, cancellable);
      // The reverse of insert: a record must already be there, so replacing an absent one is an
      // error and creates nothing.
      if (!there || !*there) return fail(kTrustClosed);
      if (!secret_service::store_binary(kTrustService, account, kTrustLabel, data, cancellable)) return fail(kTrustClosed);
      return Ok{};
    });
  }

  Result<Ok, ChatError> remove(std::string_view account) override {
    return bounded<Ok>([account = std::string(account)](GCancellable* cancellable) -> Result<Ok, ChatError> {
      if (!secret_service::clear(kTrustService, account, cancellable)) return fail(kTrustClosed);
      return Ok{};
    });
  }

 private:
  // Keeps three results apart: a failed search is Closed, no item is an empty optional, and a
  // found item is copied out into RecordBytes.
  static Result<std::optional<RecordBytes>, ChatError> lookup(const std::string& account, GCancellable* cancellable) {
    auto found = secret_service::find(kTrustService, account, cancellable);
    if (!found) return fail(kTrustClosed);
    if (!*found) return std::optional<RecordBytes>();
    return std::optional<RecordBytes>(RecordBytes((*found)->data(), (*found)->data() + (*found)->size()));
  }

  template <class R, class Fn>
  Result<R, ChatError> bounded(Fn call) {
    // The closure's share of the lock is dropped when the thread is done with it, so destroying
    // the transaction after a time-out does not release the lock under a running store.
    auto outcome = calls_.run(limit_, [lock = lock_, call = std::move(call)](GCancellable* cancellable) mutable {
      return call(cancellable);
    });
    if (outcome.end == DesktopCallEnd::Answered) return std::move(*outcome.value);
    return fail(kTrustClosed);
  }

  std::shared_ptr<const UniqueFd> lock_;
  std::chrono::milliseconds limit_;
  DesktopCalls& calls_;
};

}  // namespace

// Checks the environment alone and does not touch the keyring, so Ok says nothing about whether a
// keyring can be reached.
Result<Ok, ChatError> NativeRecords::ready(const trust::LocalTrustScope& scope) {
  if (scope.environment != trust::Environment::production) return fail(ChatError{ChatErrorKind::InvalidKey});
  return Ok{};
}

Result<std::unique_ptr<trust::RecordTransaction>, ChatError> NativeRecords::transaction(
    std::shared_ptr<const UniqueFd> lock) {
  return std::unique_ptr<trust::RecordTransaction>(std::make_unique<TrustTransaction>(std::move(lock), limit_, calls_));
}

std::shared_ptr<trust::ProtectedStore> local_trust_keychain(std::filesystem::path lock_dir,
                                                            trust::LocalStoreOptions options) {
  // NativeRecords is made with its defaults here: the two-minute limit and the process-wide
  // desktop calls.
  return std::make_shared<trust::LocalStore>(std::make_shared<NativeRecords>(), std::move(lock_dir), std::move(options));
}

}  // namespace velmar
