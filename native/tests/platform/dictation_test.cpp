// Dictation from a sentence that espeak-ng speaks into a WAV file, fed in
// place of the microphone and recognised by PocketSphinx with a small
// grammar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/voice/audio_source.hpp"
#include "platform/voice_loop.hpp"
#include "support/refused_threads.hpp"
#include "support/temp_dir.hpp"
#include "test_hooks/core/wav_source.hpp"

namespace velmar::test {
namespace {

using test_hooks::WavSource;

// Runs dictation sessions through the velmar_voice_* entries, with a spoken WAV file in place of
// the microphone. The fixture's SetUp puts a WavSource behind dictation_test_seam, start() clears
// the shared recorder and begins a session, and the tests turn the main loop with run_until until
// the awaited event or state has come. Most cases then wait for WavSource::alive() to reach 0,
// which shows that the session has let go of its audio. The seam, `feed` and LC_ALL outlive a
// single test, so they have to be set before start() and put back for the next test.
constexpr const char* kSentence = "open the door and turn on the light";

// The members are initialised in the order they are declared, so `dir` must stay first: both paths
// are built from it. The constructor's body then fills the two files, and throws if the speech
// program fails.
struct DictationFiles {
  TempDir dir;
  std::string wav = (dir.path() / "sentence.wav").string();
  std::string grammar = (dir.path() / "commands.gram").string();
  DictationFiles() {
    const std::string speak = "espeak-ng -v en-us -w '" + wav + "' '" + kSentence + "'";
    if (std::system(speak.c_str()) != 0) throw std::runtime_error("espeak-ng could not write the sentence");
    // The spoken sentence is one of four alternatives, so the recogniser has to pick it from among
    // others. The stream is a temporary and closes at the end of the statement, which leaves the
    // grammar complete on disk before a session reads it.
    std::ofstream(grammar) << "#JSGF V1.0;\ngrammar commands;\npublic <command> = " << kSentence
                           << " | close the window | turn off the music | read the morning news;\n";
  }
};

// The first call makes the files and later calls reuse them, so the sentence is spoken once per
// process. If the constructor throws, nothing is kept and the next call tries again.
DictationFiles& files() {
  static DictationFiles* made = new DictationFiles;
  return *made;
}

// The seam takes plain function pointers, so its lambdas can capture nothing and read this from
// file scope. It is read when the source is opened, so a test sets it before start().
WavSource::Feed feed = WavSource::Feed::Instant;

struct Dictation : ::testing::Test {
  VoiceRecorder& rec = VoiceRecorder::get();
  // UnavailableAnswersArriveAsErrors also calls this by hand between its rows, to undo the locale
  // and the opener that a row has set.
  void SetUp() override {
    // An earlier session's recogniser lets go of its audio as its thread ends.
    ASSERT_TRUE(rec.run_until([] { return WavSource::alive() == 0; }));
    setenv("LC_ALL", "en_US.UTF-8", 1);
    feed = WavSource::Feed::Instant;
    voice_native::dictation_test_seam.open_audio = []() -> voice_native::OpenedMicrophone {
      return std::make_unique<WavSource>(test_hooks::read_wav_16k(files().wav), feed);
    };
    voice_native::dictation_test_seam.grammar_path = [] { return files().grammar; };
  }
  void TearDown() override {
    // Assigning an empty seam drops both hooks and also the open_limit_ms that one of the tests
    // shortens.
    voice_native::dictation_test_seam = {};
  }
  void start(const std::string& session) {
    // The reset comes before the start, so that it cannot wipe an event of the new session and an
    // earlier session's events are gone.
    rec.reset(session);
    velmar_voice_start(session.c_str(), VoiceRecorder::on_event, VoiceRecorder::on_permit);
  }
  // Looks through the whole record, not just the newest event, so once a kind has arrived the
  // answer stays true while run_until keeps asking.
  bool heard(const std::string& kind) {
    for (const auto& e : rec.events)
      if (e.kind == kind) return true;
    return false;
  }
};

TEST_F(Dictation, TheSpokenSentenceComesBackAsTranscriptsThenItsFinalText) {
  start("dict-1");
  // An instant feed runs out by itself, so the session reaches its final text without a stop.
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"listening", "transcript", "final"}));
  EXPECT_EQ(rec.events.back().text, kSentence);
  // With the three events expected above, size() - 2 is index 1, the transcript just before the
  // final.
  EXPECT_EQ(rec.events[rec.events.size() - 2].text, kSentence) << "the final words were sent as a transcript first";
}

// A live source never ends by itself, so a released source shows that the
// stop or cancel ended the capture.
TEST_F(Dictation, CancelStopsTheCaptureAndSaysNothing) {
  feed = WavSource::Feed::Live;
  start("dict-2");
  ASSERT_TRUE(rec.run_until([&] { return heard("listening"); }));
  ASSERT_TRUE(rec.run_until([&] { return heard("transcript"); })) << "the recogniser is at work";
  // One source must be alive before the cancel; otherwise the later wait for 0 would also pass if
  // none had been opened.
  ASSERT_EQ(WavSource::alive(), 1);
  velmar_voice_cancel("dict-2");
  // Counted after the cancel returns and compared only once the source is gone, so an event sent
  // while the recogniser winds down would be noticed.
  const auto events = rec.events.size();
  EXPECT_TRUE(rec.run_until([] { return WavSource::alive() == 0; }))
      << "the recogniser let go of the audio";
  EXPECT_EQ(rec.events.size(), events) << "a cancel emits no event";
}

TEST_F(Dictation, StopEndsWithTheWordsCapturedSoFar) {
  feed = WavSource::Feed::Live;
  start("dict-3");
  // The main loop does not run between start and stop, so this covers a stop that comes at once.
  // How many words were captured by then depends on timing, so only the kind of the last event is
  // checked.
  velmar_voice_stop("dict-3");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.events.back().kind, "final");
  EXPECT_TRUE(rec.run_until([] { return WavSource::alive() == 0; }));
}

// A stop while the recogniser is at work ends the session with exactly one
// `final`, which carries the last transcription, and nothing after it.
TEST_F(Dictation, StopDuringCaptureEndsWithOneFinalOfTheLastWords) {
  feed = WavSource::Feed::Live;
  start("dict-6");
  ASSERT_TRUE(rec.run_until([&] { return heard("transcript"); })) << "the recogniser is at work";
  velmar_voice_stop("dict-6");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_TRUE(rec.run_until([] { return WavSource::alive() == 0; })) << "the capture let go of the audio";
  std::vector<std::string> finals, transcripts;
  for (const auto& e : rec.events) {
    if (e.kind == "final") finals.push_back(e.text);
    if (e.kind == "transcript") transcripts.push_back(e.text);
  }
  // This must be an assertion that stops the test, because finals[0] is read below.
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(rec.events.back().kind, "final");
  EXPECT_EQ(finals[0], transcripts.back());
}

TEST_F(Dictation, UnavailableAnswersArriveAsErrors) {
  using voice_native::MicrophoneProblem;
  using voice_native::OpenedMicrophone;
  using Open = OpenedMicrophone (*)();
  // Kept before the loop overwrites the seam. The last row uses it so that the audio would open
  // and only the language is at fault.
  const Open wav = voice_native::dictation_test_seam.open_audio;
  struct Case {
    const char* name;
    const char* locale;
    Open open;  // null: the sound server's own microphone
    const char* message;
  };
  const Case cases[] = {
      {"no input to record from", "en_US.UTF-8", [] { return OpenedMicrophone(MicrophoneProblem::none_available); },
       "No usable microphone is available."},
      {"no sound server", "en_US.UTF-8", nullptr, "No usable microphone is available."},
      {"an input that could not start", "en_US.UTF-8",
       [] { return OpenedMicrophone(MicrophoneProblem::could_not_start); },
       "The microphone could not start. Check the system's microphone access and the input device."},
      {"a language without a model", "de_DE.UTF-8", wav,
       "On-device dictation is unavailable for this computer's language. No network fallback was started."},
  };
  for (const auto& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    // This socket path does not exist, so the row with a null opener finds no sound server even on
    // a machine that has one running.
    setenv("PULSE_SERVER", "unix:/nonexistent/velmar-no-sound", 1);
    voice_native::dictation_test_seam.open_audio = c.open;
    start("dict-4");
    ASSERT_TRUE(rec.run_until([&] { return rec.ended(); })) << c.name;
    EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"error"})) << c.name;
    EXPECT_EQ(rec.events.back().text, c.message) << c.name;
    unsetenv("PULSE_SERVER");
    SetUp();
  }
}

// Out of threads (the microphone's opener, then the recogniser's worker):
// the session ends with an error event instead of ending the process.
TEST_F(Dictation, AThreadThatCannotBeMadeEndsTheSessionWithAnError) {
  for (const char* task : {"microphone opener", "dictation"}) {
    // Made inside the loop, so the refusal of one name ends before the next is tried. In the
    // second round the opener's thread is allowed, and the session gets as far as the recogniser's
    // worker.
    testing::RefusedThreads refused({task});
    start("dict-5");
    ASSERT_TRUE(rec.run_until([&] { return rec.ended(); })) << task;
    EXPECT_EQ(refused.refused(), 1) << task;
    EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"error"})) << task;
    EXPECT_EQ(rec.events.back().text, "Local dictation stopped. You can use the captured words or try again.") << task;
  }
}

// The sound server can take seconds to answer; the window must stay live
// meanwhile, and a session that ended in that time must not start later.
TEST_F(Dictation, AMicrophoneSlowToOpenHoldsNeitherTheWindowNorAnEndedSession) {
  // The gate plays the slow sound server: while the test holds it, the opener waits at its
  // lock_guard. Both variables are static so that the lambda can use them without a capture.
  static std::mutex gate;
  static std::atomic<int> opened{0};
  feed = WavSource::Feed::Live;
  voice_native::dictation_test_seam.open_audio = []() -> voice_native::OpenedMicrophone {
    std::lock_guard hold(gate);
    auto source = std::make_unique<WavSource>(test_hooks::read_wav_16k(files().wav), feed);
    // Counted after the source exists, so opened == 1 together with alive() == 0 means that it was
    // made and then destroyed, not that it is still to come.
    ++opened;
    return source;
  };
  for (const bool cancel_first : {false, true}) {
    const std::string session = cancel_first ? "dict-slow-cancelled" : "dict-slow";
    opened = 0;
    // Taken before start(), so the opener cannot slip through before the idle callback and the
    // cancel have had their turn.
    std::unique_lock held(gate);
    start(session);
    bool window_ran = false;
    // The comma expression sets the flag and then returns G_SOURCE_REMOVE, so the callback runs
    // once and is not called again after window_ran is gone.
    g_idle_add([](gpointer ran) { return *static_cast<bool*>(ran) = true, G_SOURCE_REMOVE; }, &window_ran);
    ASSERT_TRUE(rec.run_until([&] { return window_ran; })) << "the main loop ran while the microphone was opening";
    EXPECT_TRUE(rec.events.empty()) << session;
    if (cancel_first) velmar_voice_cancel(session.c_str());
    held.unlock();
    if (cancel_first) {
      ASSERT_TRUE(rec.run_until([] { return opened == 1 && WavSource::alive() == 0; }))
          << "the source opened after the cancel is let go unused";
      EXPECT_TRUE(rec.events.empty()) << "a cancelled session says nothing";
    } else {
      ASSERT_TRUE(rec.run_until([&] { return heard("listening"); }));
      velmar_voice_cancel(session.c_str());
      ASSERT_TRUE(rec.run_until([] { return WavSource::alive() == 0; }));
    }
  }
}

// A sound server that does not open the microphone in time ends the
// session; the microphone it opens afterwards is let go unused.
TEST_F(Dictation, AMicrophoneNotOpenedInTimeEndsTheSession) {
  static std::mutex gate;
  static std::atomic<int> opened{0};
  opened = 0;
  feed = WavSource::Feed::Live;
  // The gate stays locked for longer than these 50 ms, because it is released only after the
  // session has ended. The microphone therefore arrives when no session waits for it.
  voice_native::dictation_test_seam.open_limit_ms = 50;
  voice_native::dictation_test_seam.open_audio = []() -> voice_native::OpenedMicrophone {
    std::lock_guard hold(gate);
    ++opened;
    return std::make_unique<WavSource>(test_hooks::read_wav_16k(files().wav), feed);
  };
  std::unique_lock held(gate);
  start("dict-late");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"error"}));
  EXPECT_EQ(rec.events.back().text,
            "The microphone could not start. Check the system's microphone access and the input device.");
  held.unlock();
  ASSERT_TRUE(rec.run_until([] { return opened == 1 && WavSource::alive() == 0; }));
  EXPECT_EQ(rec.events.size(), 1u) << "the ended session says nothing more";
}

TEST_F(Dictation, StatusReportsWhatThisMachineOffers) {
  // The plain "C" locale counts as a language with a model, as British English does, while French
  // does not.
  for (auto [locale, on_device] : {std::pair{"en_GB.UTF-8", true}, std::pair{"C", true}, std::pair{"fr_FR", false}}) {
    setenv("LC_ALL", locale, 1);
    char* text = velmar_voice_status();
    auto report = nlohmann::json::parse(text);
    // The caller owns the returned text. It can be freed here because parse() has already built
    // its own values from it.
    free(text);
    EXPECT_EQ(report["onDevice"], on_device) << locale;
    EXPECT_EQ(report["readback"], true);
    EXPECT_EQ(report["microphonePermission"], "authorized");
    // An exact size, so a field added to or dropped from the report fails here.
    EXPECT_EQ(report.size(), 6u);
  }
}

}  // namespace
}  // namespace velmar::test
