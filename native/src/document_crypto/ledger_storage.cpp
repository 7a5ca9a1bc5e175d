/*
 * Keeps each trust ledger as two keyring items, the record and a marker tied to the ledger's id,
 * and changes them under a lock file. LocalStore::begin takes the lock and hands it to a
 * KeyringTransaction, through which all reads and writes go. read_records judges the pair of items
 * as a whole, and compare_exchange calls it both before and after writing. The marker is written
 * before the first record, so an interrupted first write can be told apart from a record whose
 * marker has gone.
 */
#include "document_crypto/ledger_storage.hpp"

#include <limits>

#include "document_crypto/keyring_step.hpp"

namespace velmar::document_crypto {
namespace {

constexpr auto kStoreUnavailable = TrustFailure::Unavailable;
constexpr auto kStoreInvalid = TrustFailure::Invalid;
constexpr auto kStoreChanged = TrustFailure::Changed;
constexpr std::string_view kMarkerSuffix = "-initialized";

bool is_marker_account(std::string_view account) { return account.ends_with(kMarkerSuffix); }

std::span<const unsigned char> ledger_bytes(std::string_view data) {
  return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

class KeyringTransaction final : public RecordTransaction {
 public:
  KeyringTransaction(std::shared_ptr<SecretItems> items, std::shared_ptr<const void> hold)
      : items_(std::move(items)), hold_(std::move(hold)) {}

  // An absent item is a normal answer, an empty optional. An item that is empty or larger than
  // kLedgerMaxBytes is refused as Invalid before anything tries to decode it.
  Result<std::optional<age::WipedBytes>, TrustFailure> get(std::string_view account) override {
    auto found = items_->find(account);
    if (!found) return fail(kStoreUnavailable);
    if (*found && ((*found)->size() == 0 || (*found)->size() > kLedgerMaxBytes)) return fail(kStoreInvalid);
    return std::move(*found);
  }

  Result<bool, TrustFailure> insert(std::string_view account, std::string_view data,
                                    const WriteGuard& guard) override {
    if (data.empty() || data.size() > kLedgerMaxBytes) return fail(TrustFailure::LimitReached);
    VELMAR_TRY_VOID(guard());
    // The keyring has no "add unless present"; the ledger's lock makes the
    // look and the store one step.
    auto found = items_->find(account);
    if (!found) return fail(kStoreUnavailable);
    // False means that an item is already there and nothing was written; compare_exchange reports
    // that as Changed.
    if (*found) return false;
    if (keyring_step(is_marker_account(account) ? "trust-ledger/insert-marker" : "trust-ledger/insert-record") != 0)
      return fail(kStoreUnavailable);
    // The hold goes along with the write, so the lock stays taken until the keyring call has
    // really ended, even if this transaction is gone by then.
    if (!items_->store(account, kDocumentItemLabel, ledger_bytes(data), hold_)) return fail(kStoreUnavailable);
    return true;
  }

  Result<Ok, TrustFailure> replace(std::string_view account, std::string_view data,
                                   const WriteGuard& guard) override {
    if (data.empty() || data.size() > kLedgerMaxBytes) return fail(kStoreInvalid);
    // A marker is written once and stays fixed for the life of its ledger; only records are
    // replaced.
    if (is_marker_account(account)) return fail(kStoreInvalid);
    auto found = items_->find(account);
    if (!found) return fail(kStoreUnavailable);
    // Storing would create a missing item, so its presence is checked first: a replace must not
    // bring back a record that has disappeared.
    if (!*found) return fail(kStoreUnavailable);
    // The guard runs after the lookup, which may block for a while, so its answer is still fresh
    // when the write starts.
    VELMAR_TRY_VOID(guard());
    if (keyring_step("trust-ledger/replace-record") != 0) return fail(kStoreUnavailable);
    if (!items_->store(account, kDocumentItemLabel, ledger_bytes(data), hold_)) return fail(kStoreUnavailable);
    return Ok{};
  }

  Result<Ok, TrustFailure> remove(std::string_view account) override {
    if (keyring_step("trust-ledger/remove-marker") != 0) return fail(kStoreUnavailable);
    if (!items_->remove(account, hold_)) return fail(kStoreUnavailable);
    return Ok{};
  }

 private:
  std::shared_ptr<SecretItems> items_;
  std::shared_ptr<const void> hold_;
};

// Settles a marker left by a first write that stopped before its record.
Result<Ok, TrustFailure> forget_orphan_marker(RecordTransaction& transaction, const DocumentKeyScope& scope) {
  return transaction.remove(ledger_marker_account(scope));
}

}  // namespace

std::string ledger_account(const DocumentKeyScope& scope) { return "document-trust-v1-" + scope.account_suffix(); }

std::string ledger_marker_account(const DocumentKeyScope& scope) {
  return ledger_account(scope) + std::string(kMarkerSuffix);
}

std::string ledger_lock_name(const DocumentKeyScope& scope) {
  return trust::lock_file_name("document-trust-v1-", ledger_account(scope));
}

std::unique_ptr<RecordTransaction> keyring_transaction(std::shared_ptr<SecretItems> items,
                                                       std::shared_ptr<const void> hold) {
  return std::make_unique<KeyringTransaction>(std::move(items), std::move(hold));
}

// Gives the record's bytes, or none when no ledger exists. With neither item there is no ledger; a
// marker alone is removed and counts as none; a record alone is an error; with both, the record
// must decode and the marker must match it. Because it may remove a marker, even a plain read
// needs the lock.
Result<std::optional<std::string>, TrustFailure> read_records(RecordTransaction& transaction,
                                                              const DocumentKeyScope& scope,
                                                              const CardBytes& local_card) {
  VELMAR_TRY(auto marker, transaction.get(ledger_marker_account(scope)));
  VELMAR_TRY(auto record, transaction.get(ledger_account(scope)));
  if (!marker && !record) return std::optional<std::string>();
  if (marker && !record) {
    // Only a first write stopped between its two writes leaves this: the
    // marker protects nothing, and forgetting it loses no trust.
    VELMAR_TRY_VOID(forget_orphan_marker(transaction, scope));
    return std::optional<std::string>();
  }
  // A record without its marker is never left by a write of this store.
  if (!marker) return fail(kStoreUnavailable);
  std::string bytes(record->view());
  VELMAR_TRY(auto ledger, decode_ledger(scope, local_card, bytes));
  // The marker is computed again from the scope, the local card and the id in the record, so a
  // record of another ledger put beside this marker is refused as Changed.
  if (marker->view() != as_chars(ledger_marker(scope, local_card, ledger.id))) return fail(kStoreChanged);
  return std::optional<std::string>(std::move(bytes));
}

Result<std::unique_ptr<RecordTransaction>, TrustFailure> LocalStore::begin(const DocumentKeyScope& scope) {
  if (scope.environment() != kProduction) return fail(kStoreInvalid);
  // An error here leaves the keyring untouched, since the transaction is created only once the
  // lock is held.
  auto lock = trust::lock_scope_file(lock_dir_, ledger_lock_name(scope), wait_);
  if (!lock) return fail(kStoreUnavailable);
  // The lock lasts as long as the transaction, and as any keyring call it
  // started that is still running.
  return keyring_transaction(items_, std::move(*lock));
}

Result<std::optional<std::string>, TrustFailure> LocalStore::read(const DocumentKeyScope& scope,
                                                                  const CardBytes& local_card) {
  VELMAR_TRY(auto transaction, begin(scope));
  return read_records(*transaction, scope, local_card);
}

// Replaces the stored record only if it is still the one the caller has seen, named by its hash;
// no expected hash means that no ledger may exist yet. The lock is held from the first read to the
// last, so other holders of it cannot write in between.
Result<Ok, TrustFailure> LocalStore::compare_exchange(const DocumentKeyScope& scope, const CardBytes& local_card,
                                                      const std::optional<Digest>& expected, std::string_view record,
                                                      const WriteGuard& guard) {
  VELMAR_TRY(auto transaction, begin(scope));
  VELMAR_TRY(auto stored, read_records(*transaction, scope, local_card));
  if (stored.has_value() != expected.has_value()) return fail(kStoreChanged);
  if (stored && ledger_hash(*stored) != *expected) return fail(kStoreChanged);
  // The new record is decoded before anything is written, so malformed bytes never replace a good
  // record.
  VELMAR_TRY(auto next, decode_ledger(scope, local_card, record));

  if (!stored) {
    // A ledger starts at revision 1 with an all-zero previous hash, as there is no earlier record
    // to point to.
    if (next.revision != 1 || next.previous != Digest{}) return fail(kStoreChanged);
    const LedgerMarker marker = ledger_marker(scope, local_card, next.id);
    // The marker goes first: a stop after this write leaves a marker alone, which read_records
    // clears, while a record alone would be refused on each later read.
    VELMAR_TRY(auto marker_added, transaction->insert(ledger_marker_account(scope), as_chars(marker), guard));
    if (!marker_added) return fail(kStoreChanged);
    // A failed record write leaves the marker for the next operation to
    // forget: taken back now, a write given up at its deadline that still
    // lands would leave a record without its marker, refused for good.
    VELMAR_TRY(auto record_added, transaction->insert(ledger_account(scope), record, guard));
    if (!record_added) return fail(kStoreChanged);
  } else {
    VELMAR_TRY(auto current, decode_ledger(scope, local_card, *stored));
    // The new record must directly follow the stored one: after revision 7 only revision 8 of the
    // same ledger, carrying the hash of revision 7's bytes, is accepted. The test for the largest
    // value keeps the addition from wrapping to 0.
    if (next.id != current.id || current.revision == std::numeric_limits<std::uint64_t>::max() ||
        next.revision != current.revision + 1 || next.previous != ledger_hash(*stored))
      return fail(kStoreChanged);
    VELMAR_TRY_VOID(guard());
    VELMAR_TRY_VOID(transaction->replace(ledger_account(scope), record, guard));
  }

  // Success is reported only after both items are read back and the record matches byte for byte.
  // After a failure here the new record may still be in the keyring, so a caller should read again
  // before it retries.
  VELMAR_TRY(auto now, read_records(*transaction, scope, local_card));
  if (!now || *now != record) return fail(kStoreUnavailable);
  return Ok{};
}

std::shared_ptr<ProtectedStore> DocumentTrustStorage::local_keychain(std::shared_ptr<SecretItems> items,
                                                                     std::filesystem::path lock_dir) {
  return std::make_shared<LocalStore>(std::move(items), std::move(lock_dir));
}

}  // namespace velmar::document_crypto
