// Read-back through espeak-ng: the words of the text come back as UTF-16
// ranges, a stop ends the session at once, and without a sound output the
// session ends with an error instead of speaking to nobody.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "platform/voice/audio_sink.hpp"
#include "platform/voice/speech_synthesis.hpp"
#include "platform/voice_loop.hpp"
#include "support/refused_threads.hpp"
#include "test_hooks/core/paced_sink.hpp"

namespace velmar::test {
namespace {

// An output that takes every sample at once.
struct SilentSink final : voice_native::AudioSink {
  bool write(const std::int16_t*, std::size_t) override { return true; }
  void drain() override {}
};

// No sound server is reachable: the sinks are the tests' own.
struct NoSoundServer : ::testing::Test {
  VoiceRecorder& rec = VoiceRecorder::get();
  void SetUp() override {
    setenv("PULSE_SERVER", "unix:/nonexistent/velmar-no-sound", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
  }
  void TearDown() override {
    voice_native::readback_test_seam = {};
  }
  void speak(const std::string& session, const std::string& text) {
    rec.reset(session);
    velmar_voice_speak(session.c_str(), text.c_str(), VoiceRecorder::on_event, VoiceRecorder::on_permit);
  }
};

TEST_F(NoSoundServer, ReadBackEndsWithAnErrorInsteadOfSpeakingToNobody) {
  speak("read-0", "Nobody would hear this.");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"speaking", "error"}));
  EXPECT_EQ(rec.events.back().text, "No usable sound output is available.");
}

// Out of threads: the read-back ends with an error event instead of ending
// the process.
TEST_F(NoSoundServer, AWorkerThatCannotBeMadeEndsTheReadBackWithAnError) {
  testing::RefusedThreads refused({"read-back"});
  speak("read-1", "Nobody would hear this.");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"error"}));
  EXPECT_EQ(rec.events.back().text, "Local voice worker ended");
}

struct ReadBack : NoSoundServer {
  void SetUp() override {
    NoSoundServer::SetUp();
    voice_native::readback_test_seam.open_sink = [](int) -> std::unique_ptr<voice_native::AudioSink> {
      return std::make_unique<SilentSink>();
    };
  }
};

// UTF-16 offset of each ASCII word of `text`.
std::vector<std::pair<std::string, std::uint32_t>> ascii_words(const std::string& text) {
  const auto offsets = voice_native::utf16_offsets(text);
  std::vector<std::pair<std::string, std::uint32_t>> words;
  std::size_t cp = 0;
  std::string word;
  std::uint32_t start = 0;
  for (std::size_t i = 0; i <= text.size();) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (std::isalpha(c)) {
      if (word.empty()) start = offsets[cp];
      word += static_cast<char>(c);
    } else if (!word.empty()) {
      words.emplace_back(word, start);
      word.clear();
    }
    const std::size_t width = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    i += width;
    ++cp;
  }
  return words;
}

TEST(Utf16Offsets, CountSurrogatePairsAsTwoUnits) {
  EXPECT_EQ(voice_native::utf16_offsets("a\xC3\xA9\xF0\x9F\x98\x80z"), (std::vector<std::uint32_t>{0, 1, 2, 4, 5}));
}

TEST_F(ReadBack, EveryWordIsAnnouncedAsARangeOfTheText) {
  const std::string text = "Read the caf\xC3\xA9 reply \xF0\x9F\x93\x9D aloud, then stop.";
  speak("read-1", text);
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"speaking", "range", "spoken"}));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  for (const auto& e : rec.events) {
    EXPECT_EQ(e.session, "read-1");
    if (e.kind != "range") continue;
    const auto colon = e.text.find(':');
    ranges.emplace_back(std::stoul(e.text.substr(0, colon)), std::stoul(e.text.substr(colon + 1)));
  }
  for (const auto& [word, at] : ascii_words(text)) {
    bool covered = false;
    for (auto [location, length] : ranges) covered |= location <= at && at < location + length;
    EXPECT_TRUE(covered) << word << " at " << at;
  }
}

TEST_F(ReadBack, StopEndsTheSessionAndItsLaterWordsAreDropped) {
  speak("read-2", "A long reply that should never be heard to its end, word after word after word.");
  velmar_voice_stop("read-2");
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"speaking", "cancelled"}));
  // Speech runs one text at a time: once the next text is spoken, nothing
  // of the stopped one is left on its way.
  speak("read-3", "Next.");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  for (const auto& e : rec.events) EXPECT_EQ(e.session, "read-3");
  EXPECT_EQ(rec.events.back().kind, "spoken");
}

TEST_F(ReadBack, ASessionTheCoreNoLongerPermitsSaysNothing) {
  rec.reset("someone-else");
  velmar_voice_speak("read-4", "Hello.", VoiceRecorder::on_event, VoiceRecorder::on_permit);
  speak("read-5", "Bye.");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  for (const auto& e : rec.events) EXPECT_EQ(e.session, "read-5");
}

// A new session tears the running read-back down without a word to the
// old one: its listener hears neither `cancelled` nor anything later.
TEST_F(ReadBack, ANewSessionEndsTheReadBackWithoutAnEventForIt) {
  speak("read-8", "A long reply that should never be heard to its end, word after word after word.");
  rec.allowed = "dict-8";
  velmar_voice_start("dict-8", VoiceRecorder::on_event, VoiceRecorder::on_permit);
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  // No sound server here: the dictation itself ends with its own error.
  std::vector<std::string> old_kinds;
  for (const auto& e : rec.events)
    if (e.session == "read-8") old_kinds.push_back(e.kind);
  EXPECT_EQ(old_kinds, (std::vector<std::string>{"speaking"}));
  EXPECT_EQ(rec.events.back().session, "dict-8");
}

// Ranges past 65,536 UTF-16 units are not announced, and the text is
// still spoken to its end.
TEST_F(ReadBack, ARangeEndingPastTheLimitIsNotAnnouncedAndSpeechGoesOn) {
  const std::string text = std::string(65530, ' ') + "hello world";
  speak("read-9", text);
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.events.back().kind, "spoken");
  std::vector<std::string> ranges;
  for (const auto& e : rec.events)
    if (e.kind == "range") ranges.push_back(e.text);
  EXPECT_EQ(ranges, (std::vector<std::string>{"65530:5"})) << "\"world\" would end at 65,541";
}

// An output the sound server does not open in time ends the read-back
// with an error, and holds up no later text while it stays unanswered.
TEST_F(NoSoundServer, AnOutputNotOpenedInTimeEndsTheReadBackAndHoldsUpNoOther) {
  static std::mutex gate;
  static std::atomic<int> asked{0}, answered{0};
  asked = answered = 0;
  voice_native::readback_test_seam.open_limit_ms = 50;
  voice_native::readback_test_seam.open_sink = [](int) -> std::unique_ptr<voice_native::AudioSink> {
    if (asked++ == 0) {
      std::lock_guard hold(gate);
      ++answered;
    }
    return std::make_unique<SilentSink>();
  };
  std::unique_lock held(gate);
  speak("read-10", "Nobody hears this yet.");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"speaking", "error"}));
  EXPECT_EQ(rec.events.back().text, "No usable sound output is available.");
  voice_native::readback_test_seam.open_limit_ms = 0;  // the product's 10 s: no race with a busy machine
  speak("read-11", "Heard at once.");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.events.back().kind, "spoken") << "the next text does not wait for the unanswered output";
  held.unlock();
  ASSERT_TRUE(rec.run_until([] { return answered == 1; }));
}

TEST(ReadBackVoice, TheLocalesLanguageChoosesTheVoiceElseTheFirstInstalled) {
  const auto& languages = voice_native::installed_voice_languages();
  ASSERT_FALSE(languages.empty());
  const std::string first = voice_native::voice_for_language("");
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(voice_native::voice_for_language("xx"), first) << "no voice speaks the language: the first installed";
  EXPECT_EQ(voice_native::voice_for_language("de"), "German");
  EXPECT_NE(first, "German");
}

struct PacedReadBack : NoSoundServer {
  void SetUp() override {
    NoSoundServer::SetUp();
    voice_native::readback_test_seam.open_sink = [](int rate) -> std::unique_ptr<voice_native::AudioSink> {
      return std::make_unique<test_hooks::PacedSink>(rate);
    };
  }
  std::size_t words() const {
    return std::count_if(rec.events.begin(), rec.events.end(), [](const auto& e) { return e.kind == "range"; });
  }
};

TEST_F(PacedReadBack, WordsComeAsTheyAreHeardAndAStopLetsTheNextTextSpeakAtOnce) {
  const auto started = std::chrono::steady_clock::now();
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "A much longer reply. ";
  speak("read-6", text);
  ASSERT_TRUE(rec.run_until([&] { return words() >= 4; }));
  // Three words of speech lie before the fourth: far more than the
  // milliseconds espeak-ng needs to synthesise them.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  velmar_voice_stop("read-6");
  EXPECT_EQ(rec.events.back().kind, "cancelled");
  // Spoken to its end, the stopped text would hold the synthesiser for
  // twenty minutes: the next one is heard only if the stop reached it.
  speak("read-7", "Next.");
  ASSERT_TRUE(rec.run_until([&] { return rec.ended(); }));
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"speaking", "range", "spoken"}));
}

}  // namespace
}  // namespace velmar::test
