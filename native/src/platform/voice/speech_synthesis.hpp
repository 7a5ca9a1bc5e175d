#pragma once
// Read-back with espeak-ng: one text spoken on a worker thread, its words
// reported as ranges of the text in UTF-16 units, the sound sent to the
// sound server's default output.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmar::voice_native {

// The installed voices, read once; empty when espeak-ng has none (or its
// data cannot be loaded).
const std::vector<std::string>& installed_voice_languages();

// The voice for a language code ("de"): the first whose language begins
// with it, else the first installed; empty when none is installed.
std::string voice_for_language(const std::string& language);

// How a read-back ended: spoken to its end, stopped, or with no sound
// output to speak to (no sound server, or its stream failed).
enum class SpeechEnd { spoken, stopped, no_output };

struct SpeechHandlers {
  // A word is about to be heard: UTF-16 location and length in the text.
  std::function<void(std::uint32_t location, std::uint32_t length)> range;
  std::function<void(SpeechEnd end)> done;
};

class Speech {
 public:
  // Starts at once; the handlers run on the worker thread. Null when no
  // worker thread could be made.
  static std::shared_ptr<Speech> start(std::string text, std::string voice, SpeechHandlers handlers);
  // Stops within one chunk of sound; `done(SpeechEnd::stopped)` follows
  // unless the text had already been spoken.
  void cancel();
  // Whether the sound server is still being asked for the output.
  bool opening_output() const;

  struct Shared;
  explicit Speech(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

 private:
  std::shared_ptr<Shared> shared_;
};

// Where each code point of UTF-8 `text` starts in UTF-16 units, plus the
// end: entry i is the UTF-16 offset of code point i.
std::vector<std::uint32_t> utf16_offsets(const std::string& text);

}  // namespace velmar::voice_native
