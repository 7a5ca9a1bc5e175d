#pragma once
// Dictation on this machine with PocketSphinx and its US English model:
// audio is recognised on a worker thread as it arrives; nothing leaves the
// machine.
#include <functional>
#include <memory>
#include <string>

#include "platform/voice/audio_source.hpp"

namespace velmar::voice_native {

// Whether the recogniser's model is installed.
bool dictation_model_installed();

struct DictationHandlers {
  // The best transcription so far, and whether it is the last (the audio
  // ended); worker thread.
  std::function<void(const std::string& words, bool final)> result;
  // The recogniser or the audio failed; worker thread.
  std::function<void()> failed;
};

class Dictation {
 public:
  // Null when no worker thread could be made.
  static std::shared_ptr<Dictation> start(std::unique_ptr<AudioSource> audio, DictationHandlers handlers);
  // No more audio: the recogniser finishes and reports its final result.
  void end_audio();
  // Nothing more is reported.
  void cancel();

  struct Shared;
  explicit Dictation(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace velmar::voice_native
