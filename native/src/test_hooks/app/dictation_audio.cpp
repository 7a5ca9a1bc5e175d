/*
 * Points dictation's two seams at functions that read the environment again on each call, so the
 * WAV file is loaded anew whenever audio is opened.
 */
#include "test_hooks/app/dictation_audio.hpp"

#include <cstdlib>
#include <string>

#include "test_hooks/core/wav_source.hpp"

namespace velmar::test_hooks {

void install_dictation_from_environment() {
  if (!std::getenv("VELMAR_TEST_DICTATION_WAV")) return;
  voice_native::dictation_test_seam.open_audio = []() -> voice_native::OpenedMicrophone {
    auto samples = read_wav_16k(std::getenv("VELMAR_TEST_DICTATION_WAV"));
    // A file that yields no samples gives an empty microphone, not a source with nothing to feed.
    if (samples.empty()) return {};
    return std::make_unique<WavSource>(std::move(samples), WavSource::Feed::Paced);
  };
  voice_native::dictation_test_seam.grammar_path = []() -> std::string {
    const char* grammar = std::getenv("VELMAR_TEST_DICTATION_GRAMMAR");
    return grammar ? grammar : "";
  };
}

}  // namespace velmar::test_hooks
