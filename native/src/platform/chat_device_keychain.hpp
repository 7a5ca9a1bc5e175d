#pragma once
// The chat device keys in the desktop keyring through the Secret Service
// (libsecret): one binary item per scope, filed under service
// "com.velmar.app" and the scope's account, in the default collection.
//
// The Secret Service has no "add unless present", so an insert looks and
// stores under the scope's lock file: of two processes creating an identity
// at once, the second finds the first one's item. The lock is held until the
// keyring call has really ended, even one given up on at its deadline, so a
// late store can never land beside another writer's. Without a Secret
// Service every call answers `Unsupported`; nothing is written elsewhere.
#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/desktop_call.hpp"
#include "trust/device_keys.hpp"
#include "trust/lock_file.hpp"

namespace velmar {

struct LocalKeychainOptions {
  // Long enough for the user to answer the keyring's own unlock prompt.
  std::chrono::milliseconds limit = std::chrono::minutes(2);
  trust::LockWait lock_wait = {};
  // Runs under the lock after the look found nothing and before the store:
  // tests stop a process there.
  std::function<void()> before_store;
};

class LocalKeychain final : public trust::KeyStore {
 public:
  using Options = LocalKeychainOptions;

  // `lock_dir`: the private configuration directory that holds the lock files.
  explicit LocalKeychain(std::filesystem::path lock_dir, Options options = {}, DesktopCalls& calls = desktop_calls())
      : lock_dir_(std::move(lock_dir)), options_(std::move(options)), calls_(calls) {}

  Result<std::optional<trust::DeviceKeyRecord>, trust::KeyError> read(const trust::KeyScope& scope) override;
  Result<bool, trust::KeyError> insert(const trust::KeyScope& scope, const trust::DeviceKeyRecord& record) override;

 private:
  template <class R, class Fn>
  Result<R, trust::KeyError> bounded(Fn call);

  std::filesystem::path lock_dir_;
  Options options_;
  DesktopCalls& calls_;
};

// The device keys over the keyring, their lock files in `lock_dir`.
trust::DeviceKeys local_device_keys(std::filesystem::path lock_dir);

}  // namespace velmar
