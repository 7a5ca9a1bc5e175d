#pragma once
// Provider settings and keys as a script: which provider is preferred,
// which keys the keyring holds and which the cache has learnt, with a count
// of every keyring question so a test can prove none was asked.
#include <set>
#include <string>
#include <optional>

#include "narration/voice_settings.hpp"

namespace velmar::test {

class ScriptedVoiceSettings final : public narration::VoiceSettings {
 public:
  Result<narration::Provider, NativeError> preferred_provider() override {
    if (preference_error) return fail(*preference_error);
    return preferred;
  }
  Result<bool, NativeError> has_key(narration::Provider provider) override {
    if (cached.count(provider)) return true;
    ++keyring_asks;
    if (keyring_error) return fail(*keyring_error);
    if (!keyring.count(provider)) return false;
    cached.insert(provider);
    return true;
  }
  Result<std::vector<narration::Provider>, NativeError> cached_keys() override {
    return std::vector<narration::Provider>(cached.begin(), cached.end());
  }

  Result<Ok, NativeError> save_preferred_provider(narration::Provider provider) override {
    preferred = provider;
    return Ok{};
  }
  Result<Ok, NativeError> store_key(narration::Provider provider, std::string_view key) override {
    last_key = key;
    keyring.insert(provider);
    cached.insert(provider);
    return Ok{};
  }
  Result<Ok, NativeError> delete_key(narration::Provider provider) override {
    keyring.erase(provider);
    cached.erase(provider);
    return Ok{};
  }

  Result<std::optional<age::WipedBytes>, NativeError> read_key(narration::Provider provider) override {
    if (!keyring.count(provider)) return std::optional<age::WipedBytes>();
    return std::optional<age::WipedBytes>(age::wiped_copy(last_key));
  }

  narration::Provider preferred = narration::Provider::Gemini;
  std::optional<NativeError> preference_error;
  std::optional<NativeError> keyring_error;
  std::set<narration::Provider> keyring;
  std::set<narration::Provider> cached;
  int keyring_asks = 0;
  std::string last_key;
};

}  // namespace velmar::test
