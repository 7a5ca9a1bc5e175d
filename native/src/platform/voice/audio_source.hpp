#pragma once
// Where dictation's audio comes from: 16 kHz mono signed 16-bit samples.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmar::voice_native {

inline constexpr int kDictationRate = 16000;

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills up to `count` samples and answers how many; 0 once the audio has
  // ended (end() was called, or a recording ran out); -1 on a failure.
  virtual long read(std::int16_t* out, std::size_t count) = 0;
  // Makes read() answer 0 soon; any thread.
  virtual void end() = 0;
};

// Why opening the microphone gave no source: the sound server has no input
// to record from (or no server answers at all), or it has one but could not
// start recording from it (refused, busy, or no answer in time).
enum class MicrophoneProblem { none_available, could_not_start };

struct OpenedMicrophone {
  OpenedMicrophone() = default;
  explicit OpenedMicrophone(MicrophoneProblem why) : problem(why) {}
  template <class Source>
  OpenedMicrophone(std::unique_ptr<Source> opened) : source(std::move(opened)) {}

  std::unique_ptr<AudioSource> source;
  MicrophoneProblem problem = MicrophoneProblem::none_available;  // without a source
};

// What a test build puts in place of the microphone; empty in the product.
struct DictationTestSeam {
  OpenedMicrophone (*open_audio)() = nullptr;
  // A JSGF grammar file that restricts what is recognised.
  std::string (*grammar_path)() = nullptr;
  // How long the microphone may take to open; 0: the product's 10 s.
  unsigned open_limit_ms = 0;
};

extern constinit DictationTestSeam dictation_test_seam;

// The default input of the sound server, or why there is none.
OpenedMicrophone open_microphone();

}  // namespace velmar::voice_native
