#pragma once
// Where the local trust record lives: one record item and its marker item in
// the user's keyring, named for the scope, and a lock file per scope that
// serialises every read and write of them across threads and processes.
// A write replaces the record only when the stored one is still exactly the
// one the writer last saw.
//
// The marker is written before the record on the first write. A process
// that dies between the two leaves a marker alone; the next operation on
// the scope removes it under the lock, so that scope starts again empty
// instead of refusing every read for good. A record without its marker is
// never written that way and stays refused.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/unique_fd.hpp"
#include "trust/chat_error.hpp"
#include "trust/device_identity.hpp"
#include "trust/key_scope.hpp"
#include "trust/lock_file.hpp"
#include "trust/trust_types.hpp"

namespace velmar::trust {

using RecordBytes = std::vector<std::uint8_t>;

inline constexpr std::size_t marker_bytes = 107;
using RecordMarker = std::array<std::uint8_t, marker_bytes>;

// The scope of `identity` in `scope`; InvalidKey when it belongs to another user.
Result<LocalTrustScope, ChatError> local_trust_scope(const KeyScope& scope, const DeviceIdentity& identity);

// "chat-trust-v1-<environment>-<company>-<user>", ids lower-case hyphenated.
std::string record_account(const LocalTrustScope& scope);
// The record account followed by "-initialized".
std::string marker_account(const LocalTrustScope& scope);
// "chat-trust-v1-" + URL-safe Base64 of the record account's SHA-256 + ".lock".
std::string trust_lock_name(const LocalTrustScope& scope);
// "VLCI", version 1, the scope's record header and the record id.
RecordMarker record_marker(const LocalTrustScope& scope, const Uuid& record_id);

// The keyring operations of one read or write, all made under the scope's
// lock. Sizes are checked by the caller.
class RecordTransaction {
 public:
  virtual ~RecordTransaction() = default;
  virtual Result<std::optional<RecordBytes>, ChatError> get(std::string_view account) = 0;
  // Adds the item when absent: true when added, false when one was there.
  virtual Result<bool, ChatError> insert(std::string_view account, std::span<const std::uint8_t> data) = 0;
  // Replaces the data of the existing item; Closed when there is none.
  virtual Result<Ok, ChatError> replace(std::string_view account, std::span<const std::uint8_t> data) = 0;
  // Only the repair of a marker left alone uses it.
  virtual Result<Ok, ChatError> remove(std::string_view account) = 0;
};

class Records {
 public:
  virtual ~Records() = default;
  // Success when this storage can serve the scope.
  virtual Result<Ok, ChatError> ready(const LocalTrustScope& scope) = 0;
  // `lock` is the held lock file: a keyring call given up at its deadline
  // keeps it until the call has really ended, so no late write lands beside
  // another writer's.
  virtual Result<std::unique_ptr<RecordTransaction>, ChatError> transaction(std::shared_ptr<const UniqueFd> lock) = 0;
};

// Storage of trust records, shared across blocking threads.
class ProtectedStore {
 public:
  virtual ~ProtectedStore() = default;
  virtual Result<std::optional<RecordBytes>, ChatError> read(const LocalTrustScope& scope) = 0;
  // Stores `record` when the stored record's digest is `expected` (none:
  // nothing stored) and `record` is its next revision.
  virtual Result<Ok, ChatError> compare_exchange(const LocalTrustScope& scope, const std::optional<Digest>& expected,
                                                 std::span<const std::uint8_t> record) = 0;
};

struct LocalStoreOptions {
  LockWait lock_wait = {};
  // Runs between the marker insert and the record insert: tests stop a
  // process there.
  std::function<void()> between_inserts;
};

class LocalStore final : public ProtectedStore {
 public:
  LocalStore(std::shared_ptr<Records> records, std::filesystem::path lock_dir, LocalStoreOptions options = {})
      : records_(std::move(records)), lock_dir_(std::move(lock_dir)), options_(std::move(options)) {}

  Result<std::optional<RecordBytes>, ChatError> read(const LocalTrustScope& scope) override;
  Result<Ok, ChatError> compare_exchange(const LocalTrustScope& scope, const std::optional<Digest>& expected,
                                         std::span<const std::uint8_t> record) override;

 private:
  Result<std::shared_ptr<const UniqueFd>, ChatError> lock(const LocalTrustScope& scope);
  Result<std::optional<RecordBytes>, ChatError> read_locked(RecordTransaction& items, const LocalTrustScope& scope);

  std::shared_ptr<Records> records_;
  std::filesystem::path lock_dir_;
  LocalStoreOptions options_;
};

}  // namespace velmar::trust
