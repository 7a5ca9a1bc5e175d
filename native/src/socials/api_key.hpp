#pragma once
// The posting service's API key: its form, its one secret item, the
// process's cache of it and the three operations of the Settings view. The
// key is kept nowhere but the secret item; the page only ever learns whether
// there is one, its last four characters and where it is kept.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "secret_items/secret_items.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::socials {

// The service's own key prefix; a key is the prefix and 64 lower-case
// hexadecimal digits.
inline constexpr std::string_view kApiKeyPrefix = "sk_";
inline constexpr std::size_t kApiKeyBytes = 67;
inline constexpr std::string_view kApiKeyAccount = "zernio-api-key";
inline constexpr std::string_view kApiKeyLabel = "Zernio API key";
// An older plain-text store of the key. It is never read: a key found in it
// would be a secret left in the clear. Storing or clearing removes it.
inline constexpr std::string_view kPlainCredentialsFile = "socials-credentials.json";

// Fails with the form message unless `key` has the key's form.
Result<Ok, NativeError> validate_api_key(std::string_view key);

enum class ApiKeyStorage { secret_item, none };

struct LoadedKey {
  std::string key;
  ApiKeyStorage storage = ApiKeyStorage::secret_item;
};

// {present, lastFour, storage}; a key shorter than four characters counts as none.
Json api_key_status(const std::optional<LoadedKey>& key);

// Not loaded until storage was read once; then absent or present.
class CredentialCache {
 public:
  // The cached key; storage is read (under the cache's lock, so concurrent
  // first loads read it once) only while nothing is cached. A read that
  // failed is not cached, so a locked keyring later unlocked is seen; the
  // loads that began before it failed take its answer (no key) rather than
  // reading, and so prompting to unlock, once more each.
  std::optional<LoadedKey> load(const std::function<Result<std::optional<LoadedKey>, Ok>()>& read);
  std::optional<LoadedKey> cached() const;
  void set(std::optional<LoadedKey> key);
  // How many loads have begun, for a test's bounded wait.
  std::uint64_t loads_begun() const { return tickets_.load(); }

 private:
  mutable std::mutex lock_;
  bool loaded_ = false;
  std::optional<LoadedKey> key_;
  // Each load's number in arrival order; the loads numbered below
  // `failed_before_` began before the last failed read ended.
  std::atomic<std::uint64_t> tickets_{0};
  std::uint64_t failed_before_ = 0;
};

// Removes the plain-text credentials file; a missing file is success.
using PlainFileRemoval = std::function<Result<Ok, NativeError>()>;

// A gate held by one store or clear at a time. Its hold is also handed to
// each keyring call, so a call given up on at its deadline keeps the next
// store or clear out until it has really ended. That call's thread may let
// go of the hold after the gate's owner is gone, so each hold shares the
// gate's state rather than pointing into its owner.
class MutationGate {
 public:
  std::shared_ptr<const void> acquire();

 private:
  struct State {
    std::mutex lock;
    std::condition_variable released;
    bool held = false;
  };
  struct Hold;

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ApiKeyStore {
 public:
  ApiKeyStore(std::shared_ptr<secret_items::SecretItems> items, PlainFileRemoval remove_plain_file)
      : items_(std::move(items)), remove_plain_file_(std::move(remove_plain_file)) {}

  // The key from the cache, filling it from the secret item on first use.
  std::optional<LoadedKey> load_api_key();
  std::optional<LoadedKey> cached_api_key() const { return cache_.cached(); }
  // The key for a call, or "Connect a Zernio API key in Settings ▸ Socials first."
  Result<std::string, NativeError> require_api_key();

  Result<Json, NativeError> set_api_key(std::string_view key);
  Result<Ok, NativeError> clear_api_key();
  Json status(bool allow_interaction);

 private:
  Result<std::optional<LoadedKey>, Ok> read_storage();

  std::shared_ptr<secret_items::SecretItems> items_;
  PlainFileRemoval remove_plain_file_;
  CredentialCache cache_;
  MutationGate gate_;
};

// The product's removal: the file beneath the configuration directory that
// `config_dir` gives, removed through a descriptor of that directory.
PlainFileRemoval plain_file_removal(std::function<Result<std::string, NativeError>()> config_dir);

}  // namespace velmar::socials
