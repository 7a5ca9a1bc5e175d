#pragma once
// An H.264 movie at 30 frames a second in an MP4 file (the index before the
// data, so it plays while it downloads), with a narration's 24 kHz mono PCM
// as its AAC sound track when given. Frames are handed over from the main
// thread and encoded on a thread of the writer's own, a few at a time.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmar::platform {

// Frames a second of every exported movie, captured and encoded alike.
inline constexpr int kFramesPerSecond = 30;

struct Mp4Plan {
  std::filesystem::path path;   // created by the writer
  int width = 0;                // even
  int height = 0;               // even
  std::filesystem::path audio;  // a narration WAV; empty for none
  double duration = 0;          // seconds of sound to take from it
};

// One frame: width x height pixels of 32 bits, B, G, R, unused, in memory.
struct Mp4Frame {
  std::vector<std::uint8_t> pixels;
  int stride = 0;
};

class Mp4Writer {
 public:
  // Main thread. Fails with "MP4 encoding is unavailable." (the video
  // libraries not loaded yet, or no encoder or container) or "MP4 encoding
  // could not start." (the file or an encoder would not open).
  static std::unique_ptr<Mp4Writer> open(const Mp4Plan& plan, std::string& failure);
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // No failure so far, and not finished.
  bool writing() const;
  // Why the writer stopped, when it did.
  std::string failure() const;
  // Room for one more frame.
  bool ready() const;
  // Hands a frame over; false when the writer has stopped.
  bool append(Mp4Frame frame);
  // After the last frame: the encoders are drained and the file finished on
  // the writer's thread; then `done` runs on the main thread with the
  // failure's text, empty on success.
  void finish(std::function<void(std::string)> done);
  // Stops as soon as it can; `after` runs on the main thread once the
  // writer's thread has ended and the file is closed.
  void stop(std::function<void()> after);

  struct Encoding;

 private:
  explicit Mp4Writer(std::shared_ptr<Encoding> encoding) : encoding_(std::move(encoding)) {}
  std::shared_ptr<Encoding> encoding_;
};

}  // namespace velmar::platform
