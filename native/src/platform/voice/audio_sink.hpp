#pragma once
// Where read-back's samples go: the sound server's default output.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmar::voice_native {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Blocks while the server's buffer is full, so speech keeps pace with
  // what is heard; false when the stream failed.
  virtual bool write(const std::int16_t* samples, std::size_t count) = 0;
  virtual void drain() = 0;
};

// What a test build puts in place of the speaker; empty in the product.
struct ReadbackTestSeam {
  std::unique_ptr<AudioSink> (*open_sink)(int rate) = nullptr;
  // How long the output may take to open; 0: the product's 10 s.
  unsigned open_limit_ms = 0;
};

extern constinit ReadbackTestSeam readback_test_seam;

// Null when there is no sound server.
std::unique_ptr<AudioSink> open_speaker(int rate);

}  // namespace velmar::voice_native
