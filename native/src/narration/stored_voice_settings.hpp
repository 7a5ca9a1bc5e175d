#pragma once
// The real provider settings and key store: the preferred provider in
// narration-settings.json (written through the write kit under the revision
// it was read at), each provider's API key as a secret item whose account is
// the provider's name, and the caches in front of both for this run. Keys
// are kept nowhere else, never logged and never handed to the page; the
// cached copies are wiped when they are dropped or replaced. Every call
// blocks: run it on the blocking pool.
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "narration/job_registry.hpp"
#include "narration/preference_file.hpp"
#include "narration/voice_settings.hpp"
#include "secret_items/secret_items.hpp"

namespace velmar::narration {

class StoredVoiceSettings final : public VoiceSettings {
 public:
  // Deleting a provider's key cancels that provider's running jobs in `jobs`.
  StoredVoiceSettings(std::shared_ptr<secret_items::SecretItems> items, SettingsFolder folder,
                      std::shared_ptr<JobRegistry> jobs = nullptr)
      : items_(std::move(items)), folder_(std::move(folder)), jobs_(std::move(jobs)) {}

  Result<Provider, NativeError> preferred_provider() override;
  Result<bool, NativeError> has_key(Provider provider) override;
  Result<std::vector<Provider>, NativeError> cached_keys() override;
  Result<Ok, NativeError> save_preferred_provider(Provider provider) override;
  Result<Ok, NativeError> store_key(Provider provider, std::string_view key) override;
  Result<Ok, NativeError> delete_key(Provider provider) override;

  // The provider's key (a wiped copy), from the cache or else the keyring,
  // which then fills the cache; none when the keyring holds no item, which
  // is not remembered, so the next read asks again.
  Result<std::optional<age::WipedBytes>, NativeError> read_key(Provider provider) override;

 private:
  std::shared_ptr<secret_items::SecretItems> items_;
  SettingsFolder folder_;
  std::shared_ptr<JobRegistry> jobs_;
  // Held across each keyring call, so key operations run one at a time.
  std::mutex keys_lock_;
  std::map<Provider, age::WipedBytes> keys_;
  // Held across the whole read-modify-write of the settings file.
  std::mutex preference_lock_;
  std::optional<Provider> preference_;
};

}  // namespace velmar::narration
