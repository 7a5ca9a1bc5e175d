#pragma once
// The provider settings and the API-key store as the narration commands see
// them: the preferred provider, what is known about each provider's key, and
// the Settings view's three changes. The store that keeps keys in the
// keyring registers itself; until it does, the default below answers that
// nothing is configured and refuses every change.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "age/wiped_bytes.hpp"
#include "narration/records.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::narration {

class VoiceSettings {
 public:
  virtual ~VoiceSettings() = default;
  // The stored choice, Gemini when none is stored.
  virtual Result<Provider, NativeError> preferred_provider() = 0;
  // Whether `provider` has a key, asking the keyring when the cache does
  // not know yet. The key itself never leaves the store.
  virtual Result<bool, NativeError> has_key(Provider provider) = 0;
  // The providers whose key is in the cache, in one look at it; the keyring
  // is not asked.
  virtual Result<std::vector<Provider>, NativeError> cached_keys() = 0;

  // Saved only after a successful write; the cached choice follows it.
  virtual Result<Ok, NativeError> save_preferred_provider(Provider provider) = 0;
  // `key` has already passed `checked_provider_key`.
  virtual Result<Ok, NativeError> store_key(Provider provider, std::string_view key) = 0;
  // A provider without a key succeeds.
  virtual Result<Ok, NativeError> delete_key(Provider provider) = 0;
  // The provider's key for one generation job, as a copy the job wipes;
  // none when no key is stored.
  virtual Result<std::optional<age::WipedBytes>, NativeError> read_key(Provider provider) = 0;
};

// The entered key without the white space around it (in the Unicode sense),
// when it is 20 to 256 of the letters A-Z and a-z, digits, "-" and "_";
// otherwise "Enter a valid voice provider API key.". The copy is wiped.
Result<age::WipedBytes, NativeError> checked_provider_key(std::string_view entered);

// No settings and no key store: Gemini is preferred and no provider has a
// key, so narration is shown as not configured rather than as ready.
class UnconfiguredVoiceSettings final : public VoiceSettings {
 public:
  Result<Provider, NativeError> preferred_provider() override;
  Result<bool, NativeError> has_key(Provider provider) override;
  Result<std::vector<Provider>, NativeError> cached_keys() override;
  Result<Ok, NativeError> save_preferred_provider(Provider provider) override;
  Result<Ok, NativeError> store_key(Provider provider, std::string_view key) override;
  Result<Ok, NativeError> delete_key(Provider provider) override;
  Result<std::optional<age::WipedBytes>, NativeError> read_key(Provider provider) override;
};

// The registered settings, or the unconfigured default.
std::shared_ptr<VoiceSettings> voice_settings(const StateRegistry& states);

}  // namespace velmar::narration
