#include "services/voice/voice_status.hpp"
#include "support/json_bounded.hpp"

#include <set>

namespace velmar::voice {

Json VoiceStatus::to_json() const {
  Json j = Json::object();
  j["supported"] = supported;
  j["onDevice"] = on_device;
  j["readback"] = readback;
  j["locale"] = locale;
  j["microphonePermission"] = microphone_permission;
  j["speechPermission"] = speech_permission;
  return j;
}

std::optional<VoiceStatus> parse_voice_status(std::string_view text) {
  bool repeated = false;
  std::set<std::string> keys;
  auto note_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  nlohmann::json doc = parse_bounded(text, note_keys);
  if (repeated || !doc.is_object()) return std::nullopt;
  auto flag = [&](const char* key) -> std::optional<bool> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  auto word = [&](const char* key) -> std::optional<std::string> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto supported = flag("supported"), on_device = flag("onDevice"), readback = flag("readback");
  auto locale = word("locale"), microphone = word("microphonePermission"), speech = word("speechPermission");
  if (!supported || !on_device || !readback || !locale || !microphone || !speech) return std::nullopt;
  return VoiceStatus{*supported, *on_device, *readback, *locale, *microphone, *speech};
}

}  // namespace velmar::voice
