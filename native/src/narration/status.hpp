#pragma once
// The narration status: which provider is preferred, what is known about
// the keys, and everything each provider supports (models, voices, styles,
// languages, defaults and guidance written for an agent choosing them).
// Without refresh the keyring is never asked, so a status can never raise a
// keyring prompt; null then means "not known yet", never "no key".
#include <optional>

#include "narration/records.hpp"
#include "narration/voice_settings.hpp"
#include "support/json.hpp"

namespace velmar::narration {

inline constexpr int kMaximumSeconds = 600;

// `provider` is the one the key state is about; absent means the preferred
// one. Blocks when it asks the keyring.
Result<Json, NativeError> narration_status(VoiceSettings& settings, bool refresh, std::optional<Provider> provider);

}  // namespace velmar::narration
