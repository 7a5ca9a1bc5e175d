#include "narration/voice_settings.hpp"

namespace velmar::narration {

Result<Provider, NativeError> UnconfiguredVoiceSettings::preferred_provider() { return Provider::Gemini; }

Result<bool, NativeError> UnconfiguredVoiceSettings::has_key(Provider) { return false; }

Result<std::vector<Provider>, NativeError> UnconfiguredVoiceSettings::cached_keys() {
  return std::vector<Provider>();
}

std::shared_ptr<VoiceSettings> voice_settings(const StateRegistry& states) {
  if (auto registered = states.try_get<VoiceSettings>()) return registered;
  return std::make_shared<UnconfiguredVoiceSettings>();
}

}  // namespace velmar::narration
