/*
 * Loads one narration in a fixed order: id, owner grant, folder, WAV, metadata; the first step
 * that fails ends the read with its own error. The WAV is unpacked only to learn its PCM length,
 * and that length, turned into seconds, is what the metadata's duration and cue times are held
 * against. The metadata is also turned back into a request input and put through validate. The
 * reply is built last, from the parsed asset and the WAV bytes as they were read.
 */
#include "narration/saved_reading.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fs/authorize.hpp"
#include "narration/asset_files.hpp"
#include "narration/validation.hpp"
#include "narration/wav.hpp"
#include "support/base64.hpp"
#include "support/utf8.hpp"
#include "support/uuid_text.hpp"

namespace velmar::narration {

namespace {

namespace fs = std::filesystem;

// In seconds. It covers the stored duration and the end of the last cue; the joints between cues
// get no such slack.
constexpr double kTolerance = 0.001;

// Cue times have no place in a request and are dropped. The provider is passed in because the
// asset holds it only as a name, which the caller has to resolve first.
NarrationInput input_of(const AudioAsset& asset, Provider provider) {
  NarrationInput input{provider,
                       asset.title,
                       asset.delivery.model,
                       asset.delivery.voice,
                       asset.delivery.language,
                       asset.delivery.style,
                       {}};
  for (const Cue& cue : asset.sections) input.sections.push_back(Section{cue.title, cue.text});
  return input;
}

// `cues` must not be empty, as its first and last entries are read straight away; check_consistent
// tests for that earlier in its && chain.
bool cues_agree(const std::vector<Cue>& cues, double duration) {
  if (cues.front().start_seconds != 0) return false;
  // Written as a negated <= so that a NaN end, which fails every ordering comparison, is refused
  // too.
  if (!(std::fabs(cues.back().end_seconds - duration) <= kTolerance)) return false;
  // Exact equality leaves no gap or overlap: a cue starts at the very number its predecessor ended
  // at. A single cue has no joint to check.
  for (std::size_t i = 0; i + 1 < cues.size(); ++i)
    if (cues[i].end_seconds != cues[i + 1].start_seconds) return false;
  // The end may not pass the audio at all, so the tolerance above works downwards only: for 10 s
  // of audio a last end of 9.9995 is accepted, while 10.0005 passes the test above and fails here.
  return std::all_of(cues.begin(), cues.end(), [&](const Cue& cue) {
    return std::isfinite(cue.start_seconds) && std::isfinite(cue.end_seconds) && cue.start_seconds >= 0 &&
           cue.start_seconds < cue.end_seconds && cue.end_seconds <= duration &&
           cue.text.size() <= kMaxSectionTextBytes && cue.title.size() <= kMaxTitleBytes;
  });
}

// `value` with the keys of every object in ascending order, nested ones too.
Json sorted_keys(const Json& value) {
  // The order of an array's items carries meaning and is kept; only objects inside them are
  // re-sorted.
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(sorted_keys(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  for (const auto& [key, _] : value.items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const std::string& key : keys) out[key] = sorted_keys(value.at(key));
  return out;
}

// `name` in the narration folder: it must lie within a grant like its owner
// (a missing file fails here), and is then read through the folder, never
// through a link.
Result<std::string, NativeError> read_in_folder(const StateRegistry& states, const NarrationFolder& folder,
                                                const std::string& name, std::size_t limit, fs::path& found) {
  // `found` is set before the read, so it can be filled even when the read then fails.
  VELMAR_TRY(GrantedPath entry, authorize_existing_for_roles(states, folder.path / name, kDocumentRoles));
  found = entry.path;
  return read_bounded(folder, name, limit);
}

}  // namespace

Result<Ok, NativeError> check_narration_id(std::string_view id) {
  if (!is_lower_uuid_v4(id)) return fail(NativeError::invalid("Invalid narration ID."));
  return Ok{};
}

Result<Ok, NativeError> check_consistent(const AudioAsset& asset, std::string_view audio_id, std::size_t pcm_bytes) {
  // The cast keeps the fraction of a second that an integer division would drop.
  const double duration = static_cast<double>(pcm_bytes) / kPcmBytesPerSecond;
  const bool consistent = asset.id == audio_id && asset.mime_type == kWavMimeType &&
                          std::fabs(asset.duration_seconds - duration) <= kTolerance && !asset.sections.empty() &&
                          asset.sections.size() <= kMaxSections && asset.title.size() <= kMaxTitleBytes &&
                          cues_agree(asset.sections, duration);
  if (!consistent) return fail(NativeError::invalid("Narration metadata is inconsistent."));
  return Ok{};
}

Result<Json, NativeError> read_narration(const StateRegistry& states, const fs::path& owner_path,
                                         const std::string& audio_id, bool metadata_only) {
  // The id becomes part of both file names below, so its form is settled before either is built.
  VELMAR_TRY_VOID(check_narration_id(audio_id));
  VELMAR_TRY(GrantedPath owner, authorize_existing_for_roles(states, owner_path, kDocumentRoles));
  VELMAR_TRY(NarrationFolder folder, directory(owner, false));

  fs::path audio_path;
  VELMAR_TRY(std::string audio, read_in_folder(states, folder, audio_id + ".wav", kMaxWavBytes, audio_path));
  VELMAR_TRY(std::string pcm, pcm_from_wav(audio));
  const std::size_t pcm_bytes = pcm.size();
  pcm = std::string();

  fs::path sidecar_path;
  VELMAR_TRY(std::string sidecar, read_in_folder(states, folder, audio_id + ".json", kMaxSidecarBytes, sidecar_path));
  // The parser's own error is dropped in favour of one fixed sentence.
  auto decoded = parse_audio_asset(sidecar);
  if (!decoded) return fail(NativeError::invalid("Narration metadata is damaged."));
  AudioAsset asset = std::move(*decoded);
  // Resolved ahead of validate, which needs the provider to pick the table of models and voices.
  auto provider = provider_from_name(asset.delivery.provider);
  if (!provider) return fail(NativeError::invalid("Unknown narration provider."));
  VELMAR_TRY_VOID(validate(input_of(asset, *provider)));
  VELMAR_TRY_VOID(check_consistent(asset, audio_id, pcm_bytes));

  // The authorised path of the WAV replaces whatever path the parsed metadata carried.
  asset.path = lossy_utf8(audio_path.string());
  // "asset", "data", "mimeType" already ascend; only the asset is re-sorted,
  // so the Base64 text is never copied.
  Json reply{{"asset", sorted_keys(to_json(asset))}};
  if (!metadata_only) {
    reply["data"] = encode_base64(audio);
    reply["mimeType"] = kWavMimeType;
  }
  return reply;
}

}  // namespace velmar::narration
