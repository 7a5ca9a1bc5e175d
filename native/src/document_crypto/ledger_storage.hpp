#pragma once
// Where a scope's trust ledger is kept: the record item beside its
// initialization marker in the keyring, read and written only under the
// ledger's lock file, and written only by compare-and-exchange. A first
// write adds the marker, then the record; a first write stopped between the
// two (a failure, or the process killed) leaves a marker that protects no
// record, which the next operation under the lock removes before it goes on:
// a lost first write never makes the ledger unusable.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document_crypto/document_items.hpp"
#include "document_crypto/trust_ledger.hpp"
#include "trust/lock_file.hpp"

namespace velmar::document_crypto {

// Consulted immediately before every keyring write by the layer above.
using WriteGuard = std::function<Result<Ok, TrustFailure>()>;

// "document-trust-v1-" and the scope's environment and ids; the marker's
// account adds "-initialized".
std::string ledger_account(const DocumentKeyScope& scope);
std::string ledger_marker_account(const DocumentKeyScope& scope);
// "document-trust-v1-", the URL-safe Base64 SHA-256 of the ledger account, ".lock".
std::string ledger_lock_name(const DocumentKeyScope& scope);

class ProtectedStore {
 public:
  virtual ~ProtectedStore() = default;
  // The stored record bytes, verified, or none when nothing is stored.
  virtual Result<std::optional<std::string>, TrustFailure> read(const DocumentKeyScope& scope,
                                                                const CardBytes& local_card) = 0;
  // Stores `record` when the stored one still hashes to `expected` (none:
  // nothing is stored) and `record` is its successor.
  virtual Result<Ok, TrustFailure> compare_exchange(const DocumentKeyScope& scope, const CardBytes& local_card,
                                                    const std::optional<Digest>& expected, std::string_view record,
                                                    const WriteGuard& guard) = 0;
};

// The keyring's items of one ledger, for one operation under its lock.
class RecordTransaction {
 public:
  virtual ~RecordTransaction() = default;
  virtual Result<std::optional<age::WipedBytes>, TrustFailure> get(std::string_view account) = 0;
  // True when added, false when an item was already there (and is kept).
  virtual Result<bool, TrustFailure> insert(std::string_view account, std::string_view data,
                                            const WriteGuard& guard) = 0;
  // The item must exist; a marker is never replaced.
  virtual Result<Ok, TrustFailure> replace(std::string_view account, std::string_view data,
                                           const WriteGuard& guard) = 0;
  // Only ever used on a marker that protects no record.
  virtual Result<Ok, TrustFailure> remove(std::string_view account) = 0;
};

// The keyring transaction, for the holder of the ledger's lock (`hold`).
std::unique_ptr<RecordTransaction> keyring_transaction(std::shared_ptr<SecretItems> items,
                                                       std::shared_ptr<const void> hold);

// Both items read and checked together: none when neither exists.
Result<std::optional<std::string>, TrustFailure> read_records(RecordTransaction& transaction,
                                                              const DocumentKeyScope& scope,
                                                              const CardBytes& local_card);

// The keyring store: production scopes only.
class LocalStore final : public ProtectedStore {
 public:
  LocalStore(std::shared_ptr<SecretItems> items, std::filesystem::path lock_dir, trust::LockWait wait = {})
      : items_(std::move(items)), lock_dir_(std::move(lock_dir)), wait_(std::move(wait)) {}

  Result<std::optional<std::string>, TrustFailure> read(const DocumentKeyScope& scope,
                                                        const CardBytes& local_card) override;
  Result<Ok, TrustFailure> compare_exchange(const DocumentKeyScope& scope, const CardBytes& local_card,
                                            const std::optional<Digest>& expected, std::string_view record,
                                            const WriteGuard& guard) override;

 private:
  Result<std::unique_ptr<RecordTransaction>, TrustFailure> begin(const DocumentKeyScope& scope);

  std::shared_ptr<SecretItems> items_;
  std::filesystem::path lock_dir_;
  trust::LockWait wait_;
};

struct DocumentTrustStorage {
  // The keyring store over `items`, its lock files in `lock_dir` (the
  // application's configuration directory).
  static std::shared_ptr<ProtectedStore> local_keychain(std::shared_ptr<SecretItems> items,
                                                        std::filesystem::path lock_dir);
};

}  // namespace velmar::document_crypto
