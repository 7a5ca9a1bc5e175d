/*
 * Speaks a text through espeak-ng on a detached worker and reports each word's place in it.
 * Starting a text builds its offset table and loads the engine, then the worker opens the sound
 * output, takes the process-wide engine lock and synthesises. The synthesis callback, on that same
 * worker, turns word events into UTF-16 ranges and writes the samples to the sink. Cancelling only
 * sets a flag, which the worker and the callback poll, and the done handler runs last on every
 * path of the worker.
 */
#include "platform/voice/speech_synthesis.hpp"

#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/voice/audio_sink.hpp"
#include "support/start_thread.hpp"

namespace velmar::voice_native {

constinit ReadbackTestSeam readback_test_seam{};

namespace {
// espeak-ng keeps global state: one synthesis at a time, process-wide.
std::mutex& engine_lock() {
  static std::mutex lock;
  return lock;
}

struct Engine {
  int rate = 0;  // 0: espeak-ng could not start
  std::vector<std::string> names;
  std::vector<std::string> languages;
};

// Loaded once, by the first caller, while others wait. That first call takes engine_lock, so it
// must not be made by a thread already holding it.
const Engine& engine() {
  static const Engine loaded = [] {
    Engine e;
    std::lock_guard lock(engine_lock());
    // Synchronous output makes espeak_Synth return only after its callbacks have run; DONT_EXIT
    // makes a failed start return an error instead of ending the process.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) return e;
    e.rate = rate;
    if (const espeak_VOICE** voices = espeak_ListVoices(nullptr)) {
      for (; *voices; ++voices) {
        // `languages`: a priority byte, a language name and its NUL, repeated.
        const char* languages = (*voices)->languages;
        if (!(*voices)->name || !languages || !languages[0]) continue;
        // Both lists grow together, so one index names the same voice in each.
        e.names.emplace_back((*voices)->name);
        // Skips the priority byte and keeps the first language only: the bytes 5, 'd', 'e', 0 give
        // "de".
        e.languages.emplace_back(languages + 1);
      }
    }
    return e;
  }();
  return loaded;
}
}  // namespace

struct Speech::Shared {
  std::string text;
  std::string voice;
  SpeechHandlers handlers;
  std::vector<std::uint32_t> offsets;
  int rate = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> opening_output{true};
  // Needs no atomic: only the worker touches it, directly or in the callback.
  bool output_lost = false;
  std::unique_ptr<AudioSink> sink;
};

namespace {
// Returning 1 makes espeak-ng abandon the synthesis, 0 lets it go on.
int on_synthesis(short* samples, int count, espeak_EVENT* events) {
  auto* shared = static_cast<Speech::Shared*>(events->user_data);
  if (shared->cancelled.load()) return 1;
  for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type != espeakEVENT_WORD || e->length <= 0 || e->text_position <= 0) continue;
    // Positions count code points from 1.
    const std::size_t last = shared->offsets.size() - 1;
    // In "hé 😀 ok" the offsets are 0, 1, 2, 3, 5, 6, 7, 8. The word "ok" has position 6 and length
    // 2, so first is 5, end is 7 and the range is 6 with length 2. Clamping to the last entry
    // keeps both indexes inside the table.
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(e->text_position - 1), last);
    const std::size_t end = std::min<std::size_t>(first + static_cast<std::size_t>(e->length), last);
    if (end > first)
      shared->handlers.range(shared->offsets[first], shared->offsets[end] - shared->offsets[first]);
  }
  if (samples && count > 0 && !shared->sink->write(samples, static_cast<std::size_t>(count))) {
    shared->output_lost = true;  // the output went away: nobody hears the rest
    return 1;
  }
  return shared->cancelled.load() ? 1 : 0;
}
}  // namespace

const std::vector<std::string>& installed_voice_languages() { return engine().languages; }

std::string voice_for_language(const std::string& language) {
  const Engine& e = engine();
  if (e.names.empty()) return {};
  if (!language.empty())
    for (std::size_t i = 0; i < e.names.size(); ++i)
      if (e.languages[i].rfind(language, 0) == 0) return e.names[i];
  return e.names.front();
}

std::vector<std::uint32_t> utf16_offsets(const std::string& text) {
  std::vector<std::uint32_t> offsets;
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    offsets.push_back(units);
    // A four-byte sequence lies above U+FFFF and takes a surrogate pair, hence two units.
    units += width == 4 ? 2 : 1;
    i += width;
  }
  // The end entry makes the table non-empty even for empty text, which the callback's size() - 1
  // relies on.
  offsets.push_back(units);
  return offsets;
}

std::shared_ptr<Speech> Speech::start(std::string text, std::string voice, SpeechHandlers handlers) {
  auto shared = std::make_shared<Shared>();
  shared->offsets = utf16_offsets(text);
  shared->text = std::move(text);
  shared->voice = std::move(voice);
  shared->handlers = std::move(handlers);
  shared->rate = engine().rate;  // loaded here, never under the engine lock
  auto started = start_detached("read-back", [shared] {
    // Stays stopped unless a branch below proves otherwise, also when the engine has no rate.
    SpeechEnd end = SpeechEnd::stopped;
    // The sound server is asked before the engine is taken: one that is slow
    // or never answers then holds up this text alone, not every later one.
    if (!shared->cancelled.load() && shared->rate > 0)
      shared->sink = readback_test_seam.open_sink ? readback_test_seam.open_sink(shared->rate)
                                                  : open_speaker(shared->rate);
    // Cleared with or without a sink, and before the lock, so waiting behind another text does not
    // count as opening.
    shared->opening_output.store(false);
    {
      std::lock_guard lock(engine_lock());
      // Asked again, as a cancel may have come while waiting for the server or the lock.
      if (!shared->cancelled.load() && shared->rate > 0) {
        // Words nobody hears would read as a read-back that worked.
        if (!shared->sink) {
          end = SpeechEnd::no_output;
        } else {
          // Callback and voice are global to espeak-ng, so each text sets its own while holding
          // the lock.
          espeak_SetSynthCallback(on_synthesis);
          espeak_SetVoiceByName(shared->voice.c_str());
          const espeak_ERROR r = espeak_Synth(shared->text.c_str(), shared->text.size() + 1, 0, POS_CHARACTER, 0,
                                              espeakCHARS_UTF8, nullptr, shared.get());
          // Waits until the written sound has played, so spoken is not reported early; a cancel
          // during the wait still yields stopped.
          if (!shared->output_lost && !shared->cancelled.load()) shared->sink->drain();
          if (shared->output_lost) end = SpeechEnd::no_output;
          else if (r == EE_OK && !shared->cancelled.load()) end = SpeechEnd::spoken;
        }
      }
    }
    shared->sink.reset();  // also one opened for a text cancelled meanwhile
    shared->handlers.done(end);
  });
  if (!started) return nullptr;
  return std::make_shared<Speech>(shared);
}

void Speech::cancel() { shared_->cancelled.store(true); }

bool Speech::opening_output() const { return shared_->opening_output.load(); }

}  // namespace velmar::voice_native
