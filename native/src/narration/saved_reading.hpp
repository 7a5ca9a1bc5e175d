#pragma once
// Reading a saved narration back for the player and for video export: the
// audio <id>.wav in its one accepted layout, then its metadata <id>.json,
// whose settings must still pass the request rules and whose duration and
// section times must agree with the audio. A narration whose two files
// disagree in any way is refused whole; nothing is repaired or written.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "narration/records.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::narration {

// Narration ids are lower-case UUIDs version 4; anything else is refused
// before a file is touched.
Result<Ok, NativeError> check_narration_id(std::string_view id);

// The metadata agrees with `pcm_bytes` of audio and names the narration
// `audio_id`; else "Narration metadata is inconsistent.".
Result<Ok, NativeError> check_consistent(const AudioAsset& asset, std::string_view audio_id, std::size_t pcm_bytes);

// The owner's narration `audio_id`: {"asset"} with `metadata_only`, else
// {"asset","data","mimeType"} with the whole WAV file in Base64. The asset's
// path is where its audio really is. Keys come in ascending order. Blocks.
Result<Json, NativeError> read_narration(const StateRegistry& states, const std::filesystem::path& owner_path,
                                         const std::string& audio_id, bool metadata_only);

}  // namespace velmar::narration
