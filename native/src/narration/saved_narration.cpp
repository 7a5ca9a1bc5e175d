#include "narration/saved_narration.hpp"

#include <exception>

#include "narration/wav.hpp"
#include "support/utf8.hpp"

namespace velmar::narration {

Result<std::string, NativeError> sidecar_text(const AudioAsset& asset) {
  try {
    return to_json(asset).dump();
  } catch (const std::exception&) {
    // A text that is not UTF-8 has no JSON form.
    return fail(NativeError::invalid("Narration metadata could not be saved."));
  }
}

Result<AudioAsset, NativeError> save_narration(const NarrationFolder& folder, FinishedNarration narration) {
  VELMAR_TRY(std::string audio, wav(narration.pcm));
  const std::string wav_name = narration.id + ".wav";
  AudioAsset asset;
  asset.id = narration.id;
  asset.path = lossy_utf8((folder.path / wav_name).string());
  asset.duration_seconds = static_cast<double>(narration.pcm.size()) / kPcmBytesPerSecond;
  asset.title = std::move(narration.title);
  asset.sections = std::move(narration.sections);
  asset.delivery = std::move(narration.delivery);
  // Written out before the audio is created, so a record that cannot be
  // saved leaves no audio without metadata behind.
  VELMAR_TRY(std::string sidecar, sidecar_text(asset));
  VELMAR_TRY_VOID(create_exclusive(folder, wav_name, audio));
  VELMAR_TRY_VOID(create_exclusive(folder, narration.id + ".json", sidecar));
  return asset;
}

}  // namespace velmar::narration
