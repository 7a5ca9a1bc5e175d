#pragma once
// Custody of a device's document keys: created once per scope and loaded
// with every check of the record. Of two preparers racing on one scope,
// both end with the record that reached the keyring first, and a stored
// record, even one that fails its checks, is never replaced.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "document_crypto/document_key_record.hpp"
#include "document_crypto/document_items.hpp"
#include "trust/lock_file.hpp"

namespace velmar::document_crypto {

enum class Inserted { Added, AlreadyPresent };

// One scope's stored record, for one operation of its caller.
class ScopedRecord {
 public:
  virtual ~ScopedRecord() = default;
  // The stored bytes, or none when nothing is stored.
  virtual Result<std::optional<age::WipedBytes>, DocumentKeyFailure> read() = 0;
  // Stores the bytes unless a record is there already (which is kept).
  virtual Result<Inserted, DocumentKeyFailure> insert(std::span<const unsigned char> bytes) = 0;
};

// Shared by reference across threads; every call blocks.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual Result<std::unique_ptr<ScopedRecord>, DocumentKeyFailure> open(const DocumentKeyScope& scope) = 0;
};

// The keyring store: production scopes only. The keyring has no atomic "add
// unless present", so an insert looks and stores under the scope's lock
// file in `lock_dir` (the private configuration directory).
class LocalKeychain final : public KeyStore {
 public:
  LocalKeychain(std::shared_ptr<SecretItems> items, std::filesystem::path lock_dir, trust::LockWait wait = {})
      : items_(std::move(items)), lock_dir_(std::move(lock_dir)), wait_(std::move(wait)) {}

  Result<std::unique_ptr<ScopedRecord>, DocumentKeyFailure> open(const DocumentKeyScope& scope) override;

 private:
  std::shared_ptr<SecretItems> items_;
  std::filesystem::path lock_dir_;
  trust::LockWait wait_;
};

struct DocumentKeys {
  // The keyring store over `items`, its lock files in `lock_dir`.
  static std::shared_ptr<KeyStore> local(std::shared_ptr<SecretItems> items, std::filesystem::path lock_dir);
  // The scope's stored keys, or none when nothing is stored.
  static Result<std::optional<DocumentSecret>, DocumentKeyFailure> load(KeyStore& store,
                                                                        const DocumentKeyScope& scope);
  // The stored keys, or new ones stored first.
  static Result<DocumentSecret, DocumentKeyFailure> prepare(KeyStore& store, const DocumentKeyScope& scope);
};

}  // namespace velmar::document_crypto
