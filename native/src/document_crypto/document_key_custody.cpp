/*
 * Loads a device's document keys from the secret store, or creates and stores them on first use.
 * Callers open a record for one scope, read it, and decode whatever bytes come back against that
 * same scope. Creation ends with a second read instead of using the keys just generated, so
 * concurrent callers agree on one record. The look-then-store step runs under a lock file named
 * after the account.
 */
#include "document_crypto/document_key_custody.hpp"

#include <sodium.h>

#include "document_crypto/keyring_step.hpp"

namespace velmar::document_crypto {
namespace {

constexpr auto kCustodyUnavailable = DocumentKeyFailure::Unavailable;
constexpr auto kCustodyInvalid = DocumentKeyFailure::Invalid;

class StoredKeyRecord final : public ScopedRecord {
 public:
  StoredKeyRecord(std::shared_ptr<SecretItems> items, std::string account, const std::filesystem::path& lock_dir,
           const trust::LockWait& wait)
      : items_(std::move(items)), account_(std::move(account)), lock_dir_(lock_dir), wait_(wait) {}

  // Tells three cases apart: a failed lookup is Unavailable, a missing item is an empty optional,
  // and an item of the wrong size is Invalid, so damage is not mistaken for absence.
  Result<std::optional<age::WipedBytes>, DocumentKeyFailure> read() override {
    auto found = items_->find(account_);
    if (!found) return fail(kCustodyUnavailable);
    if (*found && (*found)->size() != kKeyRecordBytes) return fail(kCustodyInvalid);  // wiped as it goes
    return std::move(*found);
  }

  Result<Inserted, DocumentKeyFailure> insert(std::span<const unsigned char> bytes) override {
    if (bytes.size() != kKeyRecordBytes) return fail(kCustodyInvalid);
    // The lock must be taken before the lookup. Otherwise two processes could both find nothing
    // and the later store would overwrite the earlier keys.
    auto lock = trust::lock_scope_file(lock_dir_, trust::lock_file_name("document-device-v1-", account_), wait_);
    if (!lock) return fail(kCustodyUnavailable);
    const trust::ScopeLock held = std::move(*lock);
    auto found = items_->find(account_);
    if (!found) return fail(kCustodyUnavailable);
    if (*found) return Inserted::AlreadyPresent;
    // A nonzero answer ends the insert before anything is stored.
    if (keyring_step("document-keys/insert") != 0) return fail(kCustodyUnavailable);
    if (!items_->store(account_, kDocumentItemLabel, bytes, held)) return fail(kCustodyUnavailable);
    return Inserted::Added;
  }

 private:
  std::shared_ptr<SecretItems> items_;
  std::string account_;
  std::filesystem::path lock_dir_;
  trust::LockWait wait_;
};

Result<DocumentSecret, DocumentKeyFailure> decode_read(const DocumentKeyScope& scope, age::WipedBytes bytes) {
  return decode_key_record(scope, bytes.view());
}

}  // namespace

Result<std::unique_ptr<ScopedRecord>, DocumentKeyFailure> LocalKeychain::open(const DocumentKeyScope& scope) {
  // Refused before a record object exists, so no other environment reaches the keyring through
  // this store.
  if (scope.environment() != kProduction) return fail(kCustodyInvalid);
  return std::unique_ptr<ScopedRecord>(std::make_unique<StoredKeyRecord>(items_, document_key_account(scope), lock_dir_, wait_));
}

std::shared_ptr<KeyStore> DocumentKeys::local(std::shared_ptr<SecretItems> items, std::filesystem::path lock_dir) {
  return std::make_shared<LocalKeychain>(std::move(items), std::move(lock_dir));
}

Result<std::optional<DocumentSecret>, DocumentKeyFailure> DocumentKeys::load(KeyStore& store,
                                                                             const DocumentKeyScope& scope) {
  VELMAR_TRY(auto record, store.open(scope));
  VELMAR_TRY(auto bytes, record->read());
  // An absent record is a success with no keys; only `prepare` goes on to create some.
  if (!bytes) return std::optional<DocumentSecret>();
  VELMAR_TRY(auto secret, decode_read(scope, std::move(*bytes)));
  return std::optional<DocumentSecret>(std::move(secret));
}

Result<DocumentSecret, DocumentKeyFailure> DocumentKeys::prepare(KeyStore& store, const DocumentKeyScope& scope) {
  VELMAR_TRY(auto record, store.open(scope));
  VELMAR_TRY(auto bytes, record->read());
  // A stored record is what the scope has, whatever its checks say.
  if (bytes) return decode_read(scope, std::move(*bytes));

  age::WipedArray<32> seed;
  randombytes_buf(seed.data(), seed.size());  // libsodium aborts rather than give weak bytes
  const age::X25519Identity identity = age::X25519Identity::generate();
  VELMAR_TRY(auto fresh, encode_key_record(scope, identity, std::span<const unsigned char, 32>(seed.bytes)));
  // The insert's answer is ignored on purpose. If A and B both read nothing and A stores first, B
  // gets AlreadyPresent, drops its own fresh keys and returns A's from the read below.
  VELMAR_TRY_VOID(record->insert(fresh->bytes));
  // Added or not, what the keyring holds now is the scope's record.
  VELMAR_TRY(auto stored, record->read());
  if (!stored) return fail(kCustodyUnavailable);
  return decode_read(scope, std::move(*stored));
}

}  // namespace velmar::document_crypto
