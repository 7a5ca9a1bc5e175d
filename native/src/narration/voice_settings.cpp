/*
 * Checks an entered provider key and picks the settings object that narration code uses.
 * voice_settings looks in the state registry on each call, so a store registered later is found by
 * the next call. Until then the fallback's reads succeed with empty or default values, and its
 * three changes fail with one shared error.
 */
#include "narration/voice_settings.hpp"

#include <algorithm>

#include "support/white_space.hpp"

namespace velmar::narration {

namespace {

constexpr std::size_t kMinKeyBytes = 20;
constexpr std::size_t kMaxKeyBytes = 256;

bool key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

Result<Ok, NativeError> unavailable() { return fail(NativeError::invalid("Voice settings are unavailable.")); }

}  // namespace

Result<age::WipedBytes, NativeError> checked_provider_key(std::string_view entered) {
  const std::string_view key = trim_white_space(entered);
  // The bounds apply to the trimmed key: 19 letters padded with spaces to 25 bytes are refused.
  // White space inside the key fails key_char.
  if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes || !std::all_of(key.begin(), key.end(), key_char))
    return fail(NativeError::invalid("Enter a valid voice provider API key."));
  return age::wiped_copy(key);
}

Result<Provider, NativeError> UnconfiguredVoiceSettings::preferred_provider() { return Provider::Gemini; }

Result<bool, NativeError> UnconfiguredVoiceSettings::has_key(Provider) { return false; }

Result<std::vector<Provider>, NativeError> UnconfiguredVoiceSettings::cached_keys() {
  return std::vector<Provider>();
}

Result<Ok, NativeError> UnconfiguredVoiceSettings::save_preferred_provider(Provider) { return unavailable(); }

Result<Ok, NativeError> UnconfiguredVoiceSettings::store_key(Provider, std::string_view) { return unavailable(); }

Result<Ok, NativeError> UnconfiguredVoiceSettings::delete_key(Provider) { return unavailable(); }

Result<std::optional<age::WipedBytes>, NativeError> UnconfiguredVoiceSettings::read_key(Provider) {
  return std::optional<age::WipedBytes>();
}

std::shared_ptr<VoiceSettings> voice_settings(const StateRegistry& states) {
  if (auto registered = states.try_get<VoiceSettings>()) return registered;
  // The fallback holds no state, so a new one for each call answers the same as a shared one
  // would.
  return std::make_shared<UnconfiguredVoiceSettings>();
}

}  // namespace velmar::narration
