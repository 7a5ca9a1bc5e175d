#pragma once
// The credential store: the production session credential kept in the
// keyring, and beside it the session-state file whose per-environment epoch
// and revoked flag tell whether a stored credential is still the current
// one. Every clear moves the epoch on and leaves a tombstone, so whoever
// still holds the old epoch sees its credential is gone.
//
// Nothing here stores a credential (sign-in does), and nothing ever reads a
// credential from a plain file: an old "cloud-credentials.json" is only
// cleaned when the credential is cleared. Every operation blocks (secrets,
// files, the lock of other processes): run it on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

#include "cloud_session/secret_text.hpp"
#include "cloud_session/storage_lock.hpp"
#include "secret_items/secret_items.hpp"
#include "support/guarded.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud_session {

using secret_items::SecretItemFault;
using secret_items::SecretItems;

// The keyring item of the production credential.
inline constexpr std::string_view kCredentialAccount = "cloud-refresh-token-production";

enum class CredentialSource { SecretStore };

struct StoredRefreshToken {
  SecretText secret;
  CredentialSource source = CredentialSource::SecretStore;
};

struct EnvironmentSessionState {
  std::uint64_t epoch = 0;
  bool revoked = false;
  bool operator==(const EnvironmentSessionState&) const = default;
};

struct SessionState {
  EnvironmentSessionState staging;
  EnvironmentSessionState production;
  bool operator==(const SessionState&) const = default;
};

// The process's memory of the last load: nothing yet, what was found at an
// epoch, or revoked (cleared in this process: loads answer none).
class CredentialCache {
 public:
  struct Unloaded {};
  struct Loaded {
    std::uint64_t epoch = 0;
    std::optional<StoredRefreshToken> token;
  };
  struct Revoked {};
  using State = std::variant<Unloaded, Loaded, Revoked>;

  // True when Revoked, or when the cache is poisoned.
  bool is_revoked() const;
  void revoke();
  void unload();

 private:
  friend class CredentialStore;
  mutable Guarded<State> state_;
};

class CredentialStore {
 public:
  // `config_dir` gives the application configuration directory, made
  // private by the shell (cloud_index/config_root.hpp).
  CredentialStore(cloud::ConfigDirSource config_dir, SecretItems& secrets, CredentialCache& cache,
                  LockWait lock_wait = {})
      : config_dir_(std::move(config_dir)), secrets_(secrets), cache_(cache), lock_wait_(std::move(lock_wait)) {}

  // The current credential, from the cache while the epoch is unchanged.
  Result<std::optional<StoredRefreshToken>, NativeError> load_refresh_token();
  // The credential only while the production epoch is still `epoch` (never 0).
  Result<std::optional<StoredRefreshToken>, NativeError> load_refresh_token_for_epoch(std::uint64_t epoch);
  // Tombstone, then the secret material, whatever the state.
  Result<Ok, NativeError> clear_refresh_token();
  // The same only while the production epoch is still `epoch`; true when
  // this call cleared it.
  Result<bool, NativeError> clear_refresh_token_if_epoch(std::uint64_t epoch);

 private:
  struct Held;
  template <class Fn>
  auto locked(Fn&& fn) -> decltype(fn(std::declval<Held&>()));

  cloud::ConfigDirSource config_dir_;
  SecretItems& secrets_;
  CredentialCache& cache_;
  LockWait lock_wait_;
};

// The session-state file's text and its reading (exposed for its table).
std::string encode_session_state(const SessionState& state);
Result<SessionState, NativeError> decode_session_state(std::string_view text);

}  // namespace velmar::cloud_session
