// The session of the native voice entries, kept on the main thread only.
// Work of the recogniser and the synthesiser arrives from their threads
// through the main loop; each arrival carries the generation it belongs to
// and does nothing once a session ended since.
#include "platform/voice/voice_entries.hpp"

#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "platform/main_loop.hpp"
#include "platform/voice/audio_sink.hpp"
#include "platform/voice/dictation.hpp"
#include "platform/voice/locale_name.hpp"
#include "platform/voice/speech_synthesis.hpp"
#include "support/json_dump.hpp"
#include "support/platform_words.hpp"
#include "support/start_thread.hpp"

namespace velmar::voice_native {

namespace {
constexpr std::size_t kMaxWords = 65536;
constexpr std::uint64_t kMaxRangeEnd = 65536;
constexpr guint kFinishGraceMs = 1500;
constexpr guint kDictationLimitMs = 60 * 1000;
constexpr guint kReadbackLimitMs = 180 * 1000;
// How long the sound server may take to open the microphone or the output.
constexpr guint kSoundOpenLimitMs = 10 * 1000;

const std::string kNoRecognizer = "On-device dictation is unavailable for " + platform_words::kThisComputer +
                                  "'s language. No network fallback was started.";
constexpr const char* kNoMicrophone = "No usable microphone is available.";
const std::string kMicrophoneFailed = "The microphone could not start. Check " + platform_words::kTheSystem +
                                      "'s microphone access and the input device.";
constexpr const char* kTooLong = "Dictation reached the 64 KiB text limit.";
constexpr const char* kRecognizerStopped = "Local dictation stopped. You can use the captured words or try again.";
constexpr const char* kNoVoice = "No local system voice is installed.";
constexpr const char* kNoOutput = "No usable sound output is available.";
// Read-back whose worker thread could not be made.
constexpr const char* kWorkerEnded = "Local voice worker ended";

struct Module {
  std::optional<std::string> voice_id;
  velmar_voice_event_fn event = nullptr;
  velmar_voice_permit_fn permit = nullptr;
  unsigned generation = 0;
  std::shared_ptr<Dictation> capture;
  std::shared_ptr<Speech> speaker;
  std::string words;
  bool finishing = false;
  bool opening = false;  // the microphone is being opened
};
Module M;

bool allowed(const std::string& id) { return M.voice_id == id && M.permit && M.permit(id.c_str()); }

void emit(const std::string& id, const char* kind, const std::string& text) {
  if (M.event) M.event(id.c_str(), kind, text.c_str());
}

void stop_audio() {
  if (M.capture) M.capture->end_audio();
}

void clear_voice() {
  stop_audio();
  if (auto capture = std::move(M.capture)) capture->cancel();
  if (auto speaker = std::move(M.speaker)) speaker->cancel();
  M.voice_id.reset();
  M.words.clear();
  M.finishing = false;
  M.opening = false;
  ++M.generation;
}

void finish(const std::string& id, const char* kind, const std::string& text) {
  if (M.voice_id != id) return;
  const std::string copy = text;
  emit(id, kind, copy);
  clear_voice();
}

// Runs fn on the main loop unless a session ended since this call.
void on_main(unsigned generation, std::function<void()> fn) {
  post_main([generation, fn = std::move(fn)] {
    if (generation == M.generation) fn();
  });
}

void after(guint ms, unsigned generation, std::function<void()> fn) {
  auto* job = new std::function<void()>([generation, fn = std::move(fn)] {
    if (generation == M.generation) fn();
  });
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool recognizer_available() {
  const std::string language = language_of(current_locale());
  return (language.empty() || language == "en") && dictation_model_installed();
}

void on_result(const std::string& id, const std::string& words, bool final) {
  if (!allowed(id)) return;
  M.words = words;
  if (M.words.size() > kMaxWords) return finish(id, "error", kTooLong);
  emit(id, "transcript", M.words);
  if (final) finish(id, "final", M.words);
}

void start_capture(const std::string& id, OpenedMicrophone audio);

void on_failure(const std::string& id) {
  if (!allowed(id)) return;
  if (M.finishing) return finish(id, "final", M.words);
  finish(id, "error", kRecognizerStopped);
}

void begin_capture(const std::string& id) {
  if (!allowed(id)) {
    if (M.voice_id == id) clear_voice();
    return;
  }
  if (!recognizer_available()) return finish(id, "error", kNoRecognizer);
  // Connecting to the sound server blocks, and a busy or hung one can take
  // seconds: the microphone is opened on a thread of its own so that the
  // window stays live, and a server that never answers ends the session.
  const unsigned generation = M.generation;
  auto opening = start_detached("microphone opener", [id, generation] {
    auto opened =
        std::make_shared<OpenedMicrophone>(dictation_test_seam.open_audio ? dictation_test_seam.open_audio() : open_microphone());
    on_main(generation, [id, opened] { start_capture(id, std::move(*opened)); });
  });
  if (!opening) return finish(id, "error", kRecognizerStopped);
  M.opening = true;
  after(dictation_test_seam.open_limit_ms ? dictation_test_seam.open_limit_ms : kSoundOpenLimitMs, generation, [id] {
    if (M.voice_id == id && M.opening) finish(id, "error", kMicrophoneFailed);
  });
}

void start_capture(const std::string& id, OpenedMicrophone audio) {
  M.opening = false;
  if (!allowed(id)) {
    if (M.voice_id == id) clear_voice();
    return;
  }
  if (!audio.source)
    return finish(id, "error", audio.problem == MicrophoneProblem::none_available ? kNoMicrophone : kMicrophoneFailed);
  const unsigned generation = M.generation;
  DictationHandlers handlers;
  handlers.result = [id, generation](const std::string& words, bool final) {
    on_main(generation, [id, words, final] { on_result(id, words, final); });
  };
  handlers.failed = [id, generation] { on_main(generation, [id] { on_failure(id); }); };
  M.capture = Dictation::start(std::move(audio.source), std::move(handlers));
  if (!M.capture) return finish(id, "error", kRecognizerStopped);
  emit(id, "listening", "");
  after(kDictationLimitMs, generation, [id] {
    if (!allowed(id)) return;
    stop_audio();
    finish(id, "final", M.words);
  });
}

// This desktop has no per-application gate for the microphone or speech
// recognition: both are authorized, and capture begins at once.
void request_microphone(const std::string& id) {
  if (!allowed(id)) return;
  begin_capture(id);
}

std::string text_of(const char* text) { return text ? text : ""; }
}  // namespace

}  // namespace velmar::voice_native

using namespace velmar::voice_native;

extern "C" char* velmar_voice_status() {
  const std::string locale = current_locale();
  nlohmann::ordered_json report = {
      {"supported", true},
      {"onDevice", recognizer_available()},
      {"readback", !installed_voice_languages().empty()},
      {"locale", locale},
      {"microphonePermission", "authorized"},
      {"speechPermission", "authorized"},
  };
  // Runs inside a main-loop callback, where a throw would end the app.
  return strdup(velmar::lossy_dump(report).c_str());
}

extern "C" void velmar_voice_start(const char* session_id, velmar_voice_event_fn event, velmar_voice_permit_fn permit) {
  clear_voice();
  const std::string id = text_of(session_id);
  M.voice_id = id;
  M.event = event;
  M.permit = permit;
  if (!recognizer_available()) return finish(id, "error", kNoRecognizer);
  request_microphone(id);
}

extern "C" void velmar_voice_speak(const char* session_id, const char* text, velmar_voice_event_fn event,
                                   velmar_voice_permit_fn permit) {
  clear_voice();
  const std::string id = text_of(session_id);
  M.voice_id = id;
  M.event = event;
  M.permit = permit;
  if (!allowed(id)) return clear_voice();
  std::string voice = voice_for_language(language_of(current_locale()));
  if (voice.empty()) return finish(id, "error", kNoVoice);
  const unsigned generation = M.generation;
  SpeechHandlers handlers;
  handlers.range = [id, generation](std::uint32_t location, std::uint32_t length) {
    on_main(generation, [id, location, length] {
      if (!allowed(id) || length == 0 || std::uint64_t(location) + length > kMaxRangeEnd) return;
      emit(id, "range", std::to_string(location) + ":" + std::to_string(length));
    });
  };
  handlers.done = [id, generation](SpeechEnd end) {
    on_main(generation, [id, end] {
      if (end == SpeechEnd::spoken) finish(id, "spoken", "");
      else if (end == SpeechEnd::no_output) finish(id, "error", kNoOutput);
      else finish(id, "cancelled", "");
    });
  };
  M.speaker = Speech::start(text_of(text), std::move(voice), std::move(handlers));
  if (!M.speaker) return finish(id, "error", kWorkerEnded);
  emit(id, "speaking", "");
  // An output the sound server never opens ends the read-back at once
  // rather than after its whole limit in silence.
  after(readback_test_seam.open_limit_ms ? readback_test_seam.open_limit_ms : kSoundOpenLimitMs, generation, [id] {
    if (M.voice_id == id && M.speaker && M.speaker->opening_output()) finish(id, "error", kNoOutput);
  });
  after(kReadbackLimitMs, generation, [id] {
    if (allowed(id)) finish(id, "cancelled", "");
  });
}

extern "C" void velmar_voice_stop(const char* session_id) {
  const std::string id = text_of(session_id);
  if (M.voice_id != id) return;
  // Stopped before any audio came: nothing was heard.
  if (M.opening) return finish(id, "final", M.words);
  if (!M.capture) return finish(id, "cancelled", "");
  M.finishing = true;
  stop_audio();
  after(kFinishGraceMs, M.generation, [id] {
    if (allowed(id) && M.finishing) finish(id, "final", M.words);
  });
}

extern "C" void velmar_voice_cancel(const char* session_id) {
  if (M.voice_id == text_of(session_id)) clear_voice();
}
