// Capture from and playback to the sound server (PulseAudio, or PipeWire's
// Pulse service) through its blocking "simple" interface, on worker threads.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>

#include "platform/voice/audio_sink.hpp"
#include "platform/voice/audio_source.hpp"

namespace velmar::voice_native {

constinit DictationTestSeam dictation_test_seam{};

namespace {
constexpr const char* kAppName = "Velmar";

class Microphone final : public AudioSource {
 public:
  explicit Microphone(pa_simple* stream) : stream_(stream) {}
  ~Microphone() override { pa_simple_free(stream_); }

  long read(std::int16_t* out, std::size_t count) override {
    if (ended_.load()) return 0;
    int error = 0;
    if (pa_simple_read(stream_, out, count * sizeof(std::int16_t), &error) < 0) return -1;
    return ended_.load() ? 0 : static_cast<long>(count);
  }
  void end() override { ended_.store(true); }

 private:
  pa_simple* stream_;
  std::atomic<bool> ended_{false};
};

class Speaker final : public AudioSink {
 public:
  explicit Speaker(pa_simple* stream) : stream_(stream) {}
  ~Speaker() override { pa_simple_free(stream_); }
  bool write(const std::int16_t* samples, std::size_t count) override {
    int error = 0;
    return pa_simple_write(stream_, samples, count * sizeof(std::int16_t), &error) == 0;
  }
  void drain() override {
    int error = 0;
    (void)pa_simple_drain(stream_, &error);
  }

 private:
  pa_simple* stream_;
};
}  // namespace

// No server to ask, or no input on it: there is no microphone to use.
// Anything else is a microphone the server could not start.
static MicrophoneProblem microphone_problem(int error) {
  switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_NOENTITY:
      return MicrophoneProblem::none_available;
    default:
      return MicrophoneProblem::could_not_start;
  }
}

OpenedMicrophone open_microphone() {
  pa_sample_spec spec{PA_SAMPLE_S16LE, kDictationRate, 1};
  // Reads of 100 ms, so that an end is seen within that time.
  pa_buffer_attr attr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                      static_cast<std::uint32_t>(-1), kDictationRate / 10 * sizeof(std::int16_t)};
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, kAppName, PA_STREAM_RECORD, nullptr, "Dictation", &spec, nullptr, &attr, &error);
  if (!stream) return OpenedMicrophone(microphone_problem(error));
  return std::make_unique<Microphone>(stream);
}

std::unique_ptr<AudioSink> open_speaker(int rate) {
  pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 1};
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, kAppName, PA_STREAM_PLAYBACK, nullptr, "Read aloud", &spec, nullptr, nullptr, &error);
  if (!stream) return nullptr;
  return std::make_unique<Speaker>(stream);
}

}  // namespace velmar::voice_native
