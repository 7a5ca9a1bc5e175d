#pragma once
// The records that describe narrations: the voice settings a recording was
// made with, its timed sections, the saved-narration metadata beside the
// audio, the stored provider choice and the job status reply. Written as
// compact JSON with the keys in one fixed order; read strictly (every key
// required, no unknown or repeated key), so a file this system never wrote
// is refused rather than half understood.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::narration {

enum class Provider { Gemini, Grok, OpenAI };

// "gemini", "grok", "openai".
std::string_view provider_name(Provider provider);
// "Gemini", "Grok", "OpenAI": the words of user texts.
std::string_view display_name(Provider provider);
// Exactly one of those lower-case names.
std::optional<Provider> provider_from_name(std::string_view name);

// The stored provider choice.
struct Preference {
  Provider provider = Provider::Gemini;
};

// How a narration was voiced; the provider is kept as plain text so that a
// reader can refuse an unknown one in its own words.
struct Delivery {
  std::string provider;
  std::string model;
  std::string voice;
  std::string language;
  std::string style;
};

// One timed section, in seconds from the start of the recording.
struct Cue {
  std::string title;
  std::string text;
  double start_seconds = 0;
  double end_seconds = 0;
};

// The cue of a section whose PCM runs from byte `start` to byte `end` of the
// combined recording (48,000 bytes a second): times come from byte counts,
// so each cue ends exactly where the next begins.
Cue timed_cue(std::string title, std::string text, std::uint64_t start, std::uint64_t end);

inline constexpr std::string_view kWavMimeType = "audio/wav";

// The metadata of one saved narration, kept beside its audio.
struct AudioAsset {
  std::string id;
  std::string path;  // UTF-8, invalid sequences replaced
  std::string mime_type{kWavMimeType};
  double duration_seconds = 0;
  std::string title;
  std::vector<Cue> sections;
  Delivery delivery;
};

enum class JobState { Running, Completed, Failed, Cancelled };

// The status of one generation job, as the page is told it.
struct AudioJob {
  std::string id;
  JobState state = JobState::Running;
  std::uint64_t completed_sections = 0;
  std::uint64_t total_sections = 0;
  std::optional<AudioAsset> asset;
  std::optional<std::string> error;
};

Json to_json(const Preference& preference);
Json to_json(const Delivery& delivery);
Json to_json(const Cue& cue);
Json to_json(const AudioAsset& asset);
Json to_json(const AudioJob& job);

// The reader's description of the first fault; callers answer in their own
// words.
template <class T>
using Decoded = Result<T, std::string>;

Decoded<Preference> preference_from_json(const Json& value);
Decoded<Delivery> delivery_from_json(const Json& value);
Decoded<Cue> cue_from_json(const Json& value);
Decoded<AudioAsset> audio_asset_from_json(const Json& value);

// The whole text of a file: one strict JSON value of that record.
Decoded<Preference> parse_preference(std::string_view bytes);
Decoded<AudioAsset> parse_audio_asset(std::string_view bytes);

}  // namespace velmar::narration
