/*
 * Gives trust suites repeatable identities and an in-memory place to store records. Ids and keys
 * are computed from small numbers, so the same number names the same device in separate calls.
 * MemoryRecords hands out transactions that work straight on its own map under its mutex: a change
 * is visible at once, there is no commit or rollback, and the owner must outlive them. LockDir
 * supplies the directory for the lock file.
 */
#pragma once
// What the trust storage and store suites share: version 4 ids and real
// keys made from small numbers, the local scope, and keyring items kept in
// memory behind the records interface (the real keyring has its own suite).
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"
#include "trust/ed25519.hpp"
#include "trust/trust_storage.hpp"
#include "trust/trust_store.hpp"

namespace velmar::trust::fixture {

// For example, uuid(0x66, 3) is filled with 66, then byte 1 becomes 03, byte 6 becomes 46 (version
// 4) and byte 8 becomes 83 (the variant bits).
inline Uuid uuid(std::uint8_t a, std::uint8_t b = 0) {
  Uuid id;
  id.fill(a);
  id[1] = b;
  id[6] = 0x40 | (a & 0x0f);
  id[8] = 0x80 | (b & 0x3f);
  return id;
}

inline PublicKey key_of(std::uint8_t n) {
  Seed seed;
  seed.fill(n);
  return SigningKey::from_seed(seed)->public_key();
}

inline const Uuid company = uuid(0x11);
inline const Uuid local_user = uuid(0x22);
inline const Uuid local_device = uuid(0x33);

inline constexpr Environment kProd = Environment::production;

inline DeviceRef local_device_ref() { return {local_user, local_device, key_of(1)}; }
// Another user's device n, with a key of its own.
inline DeviceRef peer_device(std::uint8_t n) {
  // Seeds start at 2 because seed 1 is the local device's. Keep n below 255: there the sum wraps
  // to 1 and gives the local key.
  return {uuid(0x55), uuid(0x66, n), key_of(static_cast<std::uint8_t>(2 + n))};
}

inline LocalTrustScope local_scope() {
  return {Environment::production, company, local_user, local_device, key_of(1)};
}

class MemoryRecords final : public Records {
 public:
  Result<Ok, ChatError> ready(const LocalTrustScope&) override { return Ok{}; }
  Result<std::unique_ptr<RecordTransaction>, ChatError> transaction(std::shared_ptr<const UniqueFd>) override {
    return std::unique_ptr<RecordTransaction>(std::make_unique<Items>(*this));
  }

  std::optional<RecordBytes> item(const std::string& account) {
    std::lock_guard hold(mutex);
    auto found = items.find(account);
    if (found == items.end()) return std::nullopt;
    return found->second;
  }
  void put(const std::string& account, RecordBytes data) {
    std::lock_guard hold(mutex);
    items[account] = std::move(data);
  }

  // Not recursive, and item() locks it, so Items::get must not take it first.
  std::mutex mutex;
  std::map<std::string, RecordBytes> items;
  int changes = 0;

 private:
  class Items final : public RecordTransaction {
   public:
    explicit Items(MemoryRecords& owner) : owner_(owner) {}
    Result<std::optional<RecordBytes>, ChatError> get(std::string_view account) override {
      return owner_.item(std::string(account));
    }
    Result<bool, ChatError> insert(std::string_view account, std::span<const std::uint8_t> data) override {
      std::lock_guard hold(owner_.mutex);
      // Counted before the outcome is known, so an insert refused because the account exists
      // counts too; that item stays as it was.
      ++owner_.changes;
      return owner_.items.try_emplace(std::string(account), data.begin(), data.end()).second;
    }
    Result<Ok, ChatError> replace(std::string_view account, std::span<const std::uint8_t> data) override {
      std::lock_guard hold(owner_.mutex);
      auto found = owner_.items.find(std::string(account));
      if (found == owner_.items.end()) return fail(ChatError{ChatErrorKind::Closed});
      ++owner_.changes;
      found->second.assign(data.begin(), data.end());
      return Ok{};
    }
    Result<Ok, ChatError> remove(std::string_view account) override {
      std::lock_guard hold(owner_.mutex);
      ++owner_.changes;
      owner_.items.erase(std::string(account));
      return Ok{};
    }

   private:
    MemoryRecords& owner_;
  };
};

// A private lock directory, as the configuration directory is.
struct LockDir {
  LockDir() {
    std::filesystem::create_directory(path);
    ::chmod(path.c_str(), 0700);
  }
  // Must stay declared before path, which is initialised from it.
  velmar::test::TempDir root;
  std::filesystem::path path = root.path() / "config";
};

}  // namespace velmar::trust::fixture
