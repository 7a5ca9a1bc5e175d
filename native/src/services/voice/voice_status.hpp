#pragma once
// What this machine offers for voice, read strictly from the bridge's text.
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace velmar::voice {

struct VoiceStatus {
  bool supported = false;
  bool on_device = false;
  bool readback = false;
  std::string locale;
  std::string microphone_permission;
  std::string speech_permission;

  Json to_json() const;
};

// All six keys with their types; a repeated key is refused, other keys
// are ignored.
std::optional<VoiceStatus> parse_voice_status(std::string_view text);

}  // namespace velmar::voice
