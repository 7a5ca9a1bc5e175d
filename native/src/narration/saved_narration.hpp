#pragma once
// Saving a finished narration: the audio <id>.wav first, then its metadata
// <id>.json, both created without overwriting, so metadata never exists
// without its complete audio. The caller holds the owner's path lock.
#include <string>
#include <string_view>
#include <vector>

#include "narration/asset_files.hpp"
#include "narration/records.hpp"

namespace velmar::narration {

struct FinishedNarration {
  std::string id;          // the job's id, a lower-case UUID version 4
  std::string_view pcm;    // every section's PCM, in spoken order
  std::string title;
  Delivery delivery;
  std::vector<Cue> sections;
};

// The compact metadata text, exactly as stored (no trailing newline).
Result<std::string, NativeError> sidecar_text(const AudioAsset& asset);

Result<AudioAsset, NativeError> save_narration(const NarrationFolder& folder, FinishedNarration narration);

}  // namespace velmar::narration
