#pragma once
// Read-back's sound sent nowhere at the pace it would be heard: each write
// blocks for its samples' duration, as a sound server with a full buffer
// does, so the words of a test app without sound come at speaking pace.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/voice/audio_sink.hpp"

namespace velmar::test_hooks {

class PacedSink final : public voice_native::AudioSink {
 public:
  using Clock = std::chrono::steady_clock;
  // How the sink reads the time and waits; tests put a clock of their own in.
  struct Timer {
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<void(Clock::time_point)> sleep_until = [](Clock::time_point at) {
      std::this_thread::sleep_until(at);
    };
  };

  explicit PacedSink(int rate);
  PacedSink(int rate, Timer timer);
  bool write(const std::int16_t* samples, std::size_t count) override;
  // Each write has already waited until its samples were heard.
  void drain() override {}

 private:
  int rate_;
  Timer timer_;
  Clock::time_point heard_until_{};
};

}  // namespace velmar::test_hooks
