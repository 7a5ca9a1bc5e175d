/*
 * Turns a stream of audio samples into text on a detached worker thread. The worker borrows a
 * decoder, opens an utterance, feeds it chunk by chunk and reports each new hypothesis, then a
 * final one when the audio ends. The caller's object and the worker meet only in the shared state,
 * through which the audio is ended or the run cancelled. Decoders go back to a locked pool, keyed
 * by grammar, for the next run.
 */
#include "platform/voice/dictation.hpp"

#include <pocketsphinx.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/start_thread.hpp"

namespace velmar::voice_native {

namespace {
constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us/en-us";
constexpr const char* kLanguageModel = "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin";
constexpr const char* kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
constexpr std::size_t kChunk = kDictationRate / 10;  // 100 ms

// Loading the model takes most of a second: decoders are kept once made
// and lent to one dictation at a time.
struct Decoder {
  std::string grammar;
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
};

std::mutex idle_lock;
// Holds only decoders nobody is using, so two dictations never share one; guarded by idle_lock.
std::vector<Decoder> idle_decoders;

std::optional<Decoder> borrow_decoder() {
  std::string grammar = dictation_test_seam.grammar_path ? dictation_test_seam.grammar_path() : std::string();
  {
    std::lock_guard lock(idle_lock);
    for (auto it = idle_decoders.begin(); it != idle_decoders.end(); ++it) {
      // The search is fixed when a decoder is configured, so only one made with the same grammar
      // can be reused.
      if (it->grammar != grammar) continue;
      // Copied before the erase invalidates the iterator; the copy takes over the two raw
      // pointers.
      Decoder d = *it;
      idle_decoders.erase(it);
      return d;
    }
  }
  // Loading happens outside the lock, so other dictations can borrow or give back meanwhile.
  Decoder d{grammar};
  d.config = grammar.empty()
                 ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", kModel, "-lm", kLanguageModel, "-dict", kDictionary,
                               "-logfn", "/dev/null", nullptr)
                 : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", kModel, "-jsgf", grammar.c_str(), "-dict",
                               kDictionary, "-logfn", "/dev/null", nullptr);
  if (!d.config) return std::nullopt;
  d.ps = ps_init(d.config);
  if (!d.ps) {
    cmd_ln_free_r(d.config);
    return std::nullopt;
  }
  return d;
}

// A decoder comes back between utterances, ready for the next.
void give_back(Decoder d) {
  std::lock_guard lock(idle_lock);
  idle_decoders.push_back(d);
}

std::string hypothesis(ps_decoder_t* ps) {
  // Null until something is recognised, which a std::string must not be built from.
  const char* words = ps_get_hyp(ps, nullptr);
  return words ? words : "";
}
}  // namespace

struct Dictation::Shared {
  std::unique_ptr<AudioSource> audio;
  DictationHandlers handlers;
  std::atomic<bool> cancelled{false};
};

bool dictation_model_installed() {
  return access(kModel, R_OK) == 0 && access(kLanguageModel, R_OK) == 0 && access(kDictionary, R_OK) == 0;
}

std::shared_ptr<Dictation> Dictation::start(std::unique_ptr<AudioSource> audio, DictationHandlers handlers) {
  auto shared = std::make_shared<Shared>();
  shared->audio = std::move(audio);
  shared->handlers = std::move(handlers);
  auto started = start_detached("dictation", [shared] {
    std::optional<Decoder> loaded = borrow_decoder();
    if (!loaded || ps_start_utt(loaded->ps) != 0) {
      if (!shared->cancelled.load()) shared->handlers.failed();
      return;
    }
    Decoder d = *loaded;
    // Whatever way the utterance ends, the decoder is ready for the next.
    struct Lend {
      Decoder& d;
      // True while the utterance still needs ending; cleared before the normal end below so that
      // it is not ended twice.
      bool open = true;
      ~Lend() {
        if (open) (void)ps_end_utt(d.ps);
        give_back(d);
      }
    } lend{d};
    std::vector<std::int16_t> chunk(kChunk);
    std::string last;
    for (;;) {
      const long n = shared->audio->read(chunk.data(), chunk.size());
      // Tested before n, because cancelling also ends the audio and that must not be reported as a
      // failure or a final result.
      if (shared->cancelled.load()) return;
      if (n < 0) {
        shared->handlers.failed();
        return;
      }
      if (n == 0) break;
      // The two FALSE flags mean: search now, and more audio of this utterance may follow.
      if (ps_process_raw(d.ps, chunk.data(), static_cast<std::size_t>(n), FALSE, FALSE) < 0) {
        shared->handlers.failed();
        return;
      }
      std::string words = hypothesis(d.ps);
      if (words != last) {
        last = words;
        shared->handlers.result(words, false);
      }
    }
    lend.open = false;
    if (ps_end_utt(d.ps) < 0) {
      if (!shared->cancelled.load()) shared->handlers.failed();
      return;
    }
    // Read before lend returns the decoder at scope exit, since another dictation could then take
    // it.
    if (!shared->cancelled.load()) shared->handlers.result(hypothesis(d.ps), true);
  });
  if (!started) return nullptr;
  return std::make_shared<Dictation>(shared);
}

void Dictation::end_audio() { shared_->audio->end(); }

void Dictation::cancel() {
  // Set before the audio ends, so a worker woken by that end already sees the cancellation.
  shared_->cancelled.store(true);
  shared_->audio->end();
}

}  // namespace velmar::voice_native
