#pragma once
// What the narration status needs of the provider settings and the API-key
// store: the preferred provider and what is known about each provider's
// key. The store that keeps keys in the keyring registers itself; until it
// does, the default below answers that nothing is configured.
#include <memory>
#include <vector>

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
};

// No settings and no key store: Gemini is preferred and no provider has a
// key, so narration is shown as not configured rather than as ready.
class UnconfiguredVoiceSettings final : public VoiceSettings {
 public:
  Result<Provider, NativeError> preferred_provider() override;
  Result<bool, NativeError> has_key(Provider provider) override;
  Result<std::vector<Provider>, NativeError> cached_keys() override;
};

// The registered settings, or the unconfigured default.
std::shared_ptr<VoiceSettings> voice_settings(const StateRegistry& states);

}  // namespace velmar::narration
