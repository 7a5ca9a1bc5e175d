#pragma once
// Dictation's audio from a WAV file instead of the microphone: 16-bit PCM
// of any rate and channel count, mixed to mono and resampled to 16 kHz.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/voice/audio_source.hpp"

namespace velmar::test_hooks {

// 16 kHz mono samples of the file; empty when it is not 16-bit PCM WAV.
std::vector<std::int16_t> read_wav_16k(const std::filesystem::path& file);

class WavSource final : public voice_native::AudioSource {
 public:
  enum class Feed {
    Instant,  // every sample at once, then the end
    Paced,    // as fast as a microphone would record them, then the end
    Live,     // paced, then silence until the capture is ended: only a stop
              // or a cancel can end it
  };
  WavSource(std::vector<std::int16_t> samples, Feed feed);
  ~WavSource() override;
  long read(std::int16_t* out, std::size_t count) override;
  void end() override;

  // Sources alive in this process: a dictation that stopped has let go of
  // its source.
  static int alive();
  // When the last sample was handed out (steady clock), or zero.
  static std::chrono::steady_clock::time_point last_sample_at();

 private:
  std::vector<std::int16_t> samples_;
  std::size_t next_ = 0;
  Feed feed_;
  std::chrono::steady_clock::time_point started_;
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
};

}  // namespace velmar::test_hooks
