/*
 * Converts the narration records to JSON and back, and maps providers to their names. Reading goes
 * through layers: the strict parser takes the bytes, exact_keys settles which keys are there, and
 * the field readers then check each type. An asset's decoder calls those of its cues and its
 * delivery. The first fault ends the whole read and comes back as text, so no partly filled record
 * reaches a caller.
 */
#include "narration/records.hpp"

#include <array>
#include <initializer_list>

#include "support/strict_json.hpp"

namespace velmar::narration {

namespace {

// Indexed by enum value in both directions, so the order must match Provider. These names are also
// what the stored preference holds; changing one would make existing files unreadable.
constexpr std::array<std::string_view, 3> kProviderNames = {"gemini", "grok", "openai"};

std::string_view state_name(JobState state) {
  switch (state) {
    case JobState::Running: return "running";
    case JobState::Completed: return "completed";
    case JobState::Failed: return "failed";
    case JobState::Cancelled: return "cancelled";
  }
  // Serves only a value outside the enum.
  return "failed";
}

// An object with exactly these keys (the strict parser has already refused
// a repeated one).
Result<Ok, std::string> exact_keys(const Json& value, std::string_view record,
                                   std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return fail(std::string(record) + " is not an object");
  for (std::string_view key : keys)
    if (!value.contains(std::string(key))) return fail(std::string(record) + " lacks \"" + std::string(key) + "\"");
  // Every wanted key has been found by now, so equal sizes prove that nothing is extra. The loop
  // runs just to name the stranger: {"provider", "x"} against one expected key has size 2 and
  // reports "x". This relies on `keys` listing no name twice.
  if (value.size() != keys.size()) {
    for (const auto& [key, _] : value.items()) {
      bool listed = false;
      for (std::string_view k : keys) listed = listed || k == key;
      if (!listed) return fail(std::string(record) + " has the unknown key \"" + key + "\"");
    }
  }
  return Ok{};
}

// `at` throws on a missing key, so exact_keys must have accepted the object first. The same holds
// for number_of.
Result<std::string, std::string> text_of(const Json& object, std::string_view key) {
  const Json& value = object.at(std::string(key));
  if (!value.is_string()) return fail("\"" + std::string(key) + "\" is not a string");
  return value.get<std::string>();
}

// Integers count as well as fractions: 12 is 12.0.
Result<double, std::string> number_of(const Json& object, std::string_view key) {
  const Json& value = object.at(std::string(key));
  // Booleans and digits inside a string are refused.
  if (!value.is_number()) return fail("\"" + std::string(key) + "\" is not a number");
  return value.get<double>();
}

// T is deduced from the decoder passed in. Syntax faults and record faults come back alike, as
// text, and the decoder runs only on a value that parsed.
template <class T>
Decoded<T> parse_with(std::string_view bytes, Decoded<T> (*decode)(const Json&)) {
  auto parsed = parse_strict_json(bytes);
  if (!parsed) return fail(parsed.error());
  return decode(*parsed);
}

}  // namespace

std::string_view provider_name(Provider provider) { return kProviderNames[static_cast<std::size_t>(provider)]; }

std::string_view display_name(Provider provider) {
  switch (provider) {
    case Provider::Gemini: return "Gemini";
    case Provider::Grok: return "Grok";
    case Provider::OpenAI: return "OpenAI";
  }
  return "Gemini";
}

// Compares exactly, so "gemini" is found but "Gemini" is not. The position found becomes the enum
// value.
std::optional<Provider> provider_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kProviderNames.size(); ++i)
    if (kProviderNames[i] == name) return static_cast<Provider>(i);
  return std::nullopt;
}

// Bytes 24,000 to 72,000 become 0.5 to 1.5 seconds. The counts are made double before dividing,
// which keeps the fraction.
Cue timed_cue(std::string title, std::string text, std::uint64_t start, std::uint64_t end) {
  constexpr double kBytesPerSecond = 48'000;
  return Cue{std::move(title), std::move(text), static_cast<double>(start) / kBytesPerSecond,
             static_cast<double>(end) / kBytesPerSecond};
}

Json to_json(const Preference& preference) { return Json{{"provider", provider_name(preference.provider)}}; }

Json to_json(const Delivery& delivery) {
  return Json{{"provider", delivery.provider},
              {"model", delivery.model},
              {"voice", delivery.voice},
              {"language", delivery.language},
              {"style", delivery.style}};
}

Json to_json(const Cue& cue) {
  return Json{{"title", cue.title},
              {"text", cue.text},
              {"startSeconds", cue.start_seconds},
              {"endSeconds", cue.end_seconds}};
}

// Starts from an empty array, so an asset without sections writes [] and not null, which
// audio_asset_from_json would refuse.
Json to_json(const AudioAsset& asset) {
  Json sections = Json::array();
  for (const Cue& cue : asset.sections) sections.push_back(to_json(cue));
  return Json{{"id", asset.id},
              {"path", asset.path},
              {"mimeType", asset.mime_type},
              {"durationSeconds", asset.duration_seconds},
              {"title", asset.title},
              {"sections", std::move(sections)},
              {"delivery", to_json(asset.delivery)}};
}

// An absent asset or error is written as null, so the reply has the same keys in every state.
Json to_json(const AudioJob& job) {
  return Json{{"id", job.id},
              {"state", state_name(job.state)},
              {"completedSections", job.completed_sections},
              {"totalSections", job.total_sections},
              {"asset", job.asset ? to_json(*job.asset) : Json(nullptr)},
              {"error", job.error ? Json(*job.error) : Json(nullptr)}};
}

// Unlike a Delivery, a Preference must name a known provider, because it is kept as the enum
// value.
Decoded<Preference> preference_from_json(const Json& value) {
  VELMAR_TRY_VOID(exact_keys(value, "Preference", {"provider"}));
  VELMAR_TRY(std::string name, text_of(value, "provider"));
  auto provider = provider_from_name(name);
  if (!provider) return fail("\"provider\" names no speech service");
  return Preference{*provider};
}

// The provider is checked only for being a string: "other" decodes here, and judging the name is
// left to the caller.
Decoded<Delivery> delivery_from_json(const Json& value) {
  VELMAR_TRY_VOID(exact_keys(value, "Delivery", {"provider", "model", "voice", "language", "style"}));
  Delivery delivery;
  VELMAR_TRY(delivery.provider, text_of(value, "provider"));
  VELMAR_TRY(delivery.model, text_of(value, "model"));
  VELMAR_TRY(delivery.voice, text_of(value, "voice"));
  VELMAR_TRY(delivery.language, text_of(value, "language"));
  VELMAR_TRY(delivery.style, text_of(value, "style"));
  return delivery;
}

Decoded<Cue> cue_from_json(const Json& value) {
  VELMAR_TRY_VOID(exact_keys(value, "Cue", {"title", "text", "startSeconds", "endSeconds"}));
  Cue cue;
  VELMAR_TRY(cue.title, text_of(value, "title"));
  VELMAR_TRY(cue.text, text_of(value, "text"));
  VELMAR_TRY(cue.start_seconds, number_of(value, "startSeconds"));
  VELMAR_TRY(cue.end_seconds, number_of(value, "endSeconds"));
  return cue;
}

Decoded<AudioAsset> audio_asset_from_json(const Json& value) {
  VELMAR_TRY_VOID(exact_keys(value, "AudioAsset",
                             {"id", "path", "mimeType", "durationSeconds", "title", "sections", "delivery"}));
  AudioAsset asset;
  VELMAR_TRY(asset.id, text_of(value, "id"));
  VELMAR_TRY(asset.path, text_of(value, "path"));
  VELMAR_TRY(asset.mime_type, text_of(value, "mimeType"));
  VELMAR_TRY(asset.duration_seconds, number_of(value, "durationSeconds"));
  VELMAR_TRY(asset.title, text_of(value, "title"));
  // `at` cannot throw here, since exact_keys has already required the key; only the type is still
  // open.
  const Json& sections = value.at("sections");
  if (!sections.is_array()) return fail(std::string("\"sections\" is not an array"));
  // Cues keep their order in the file, and one bad cue refuses the whole asset.
  for (const Json& cue : sections) {
    VELMAR_TRY(Cue decoded, cue_from_json(cue));
    asset.sections.push_back(std::move(decoded));
  }
  VELMAR_TRY(asset.delivery, delivery_from_json(value.at("delivery")));
  return asset;
}

// Bytes that are not JSON and JSON of the wrong shape both fail here, which lets read_preference
// answer them with one sentence.
Decoded<Preference> parse_preference(std::string_view bytes) { return parse_with(bytes, preference_from_json); }

Decoded<AudioAsset> parse_audio_asset(std::string_view bytes) { return parse_with(bytes, audio_asset_from_json); }

}  // namespace velmar::narration
