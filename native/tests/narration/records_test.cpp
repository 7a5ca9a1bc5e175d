// The narration records: their written form (fixed key order, compact, no
// trailing newline) read back unchanged, and the strict reader's refusals.
#include <gtest/gtest.h>

#include "narration/records.hpp"
#include "narration/saved_narration.hpp"

namespace velmar {
namespace {

using namespace narration;

// These tests pin the JSON form of the narration records and the readers that accept it back. One
// sample asset and its hand-written text anchor them: the asset is serialised, compared byte for
// byte, parsed and serialised again, and the same text is the starting point for the altered
// sidecars the reader must accept or refuse. Jobs and preferences are checked against literal text
// too. The sample function and the text describe the same values, so a change to one needs the
// same change in the other. The last tests cover cue times worked out from byte offsets and a
// title that is not UTF-8.
AudioAsset sample_asset() {
  AudioAsset asset;
  asset.id = "0f8e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
  asset.path = "/home/a/Notes/plan/Audio/0f8e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b.wav";
  asset.duration_seconds = 2.5;
  asset.title = "Plan \"A\"";
  asset.sections = {{"Intro", "Hello.", 0.0, 1.0}, {"Body", "Then more.\n", 1.0, 2.5}};
  asset.delivery = {"grok", "grok-tts", "eve", "en", "natural"};
  return asset;
}

// The backslashes inside these raw strings belong to the JSON: the text holds the two characters
// \n where the asset holds one newline. Whole seconds keep their decimal, so 0.0 and 1.0 are not
// written as 0 and 1.
constexpr const char* kSampleText =
    R"({"id":"0f8e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b","path":"/home/a/Notes/plan/Audio/0f8e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b.wav",)"
    R"("mimeType":"audio/wav","durationSeconds":2.5,"title":"Plan \"A\"","sections":[)"
    R"({"title":"Intro","text":"Hello.","startSeconds":0.0,"endSeconds":1.0},)"
    R"({"title":"Body","text":"Then more.\n","startSeconds":1.0,"endSeconds":2.5}],)"
    R"("delivery":{"provider":"grok","model":"grok-tts","voice":"eve","language":"en","style":"natural"}})";

TEST(NarrationRecords, AudioAssetIsWrittenInItsKeyOrderAndReadBack) {
  const auto text = sidecar_text(sample_asset());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, kSampleText);
  auto back = parse_audio_asset(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  // Writing the parsed asset again compares every field at once, so a value lost or altered on
  // reading shows up as a text difference.
  EXPECT_EQ(to_json(*back).dump(), kSampleText);
  EXPECT_EQ(back->sections.at(1).end_seconds, 2.5);
  EXPECT_EQ(back->delivery.voice, "eve");
}

TEST(NarrationRecords, OtherRecordsKeyOrder) {
  // An absent asset or error is written as null and its key stays, so a reader finds the same six
  // keys in each job state.
  AudioJob running{"job-1", JobState::Running, 1, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(to_json(running).dump(),
            R"({"id":"job-1","state":"running","completedSections":1,"totalSections":3,"asset":null,"error":null})");
  AudioJob failed{"job-2", JobState::Cancelled, 0, 2, std::nullopt, "Operation cancelled"};
  EXPECT_EQ(to_json(failed).dump(),
            R"({"id":"job-2","state":"cancelled","completedSections":0,"totalSections":2,"asset":null,)"
            R"("error":"Operation cancelled"})");
  AudioJob done{"job-3", JobState::Completed, 2, 2, sample_asset(), std::nullopt};
  EXPECT_EQ(to_json(done).dump(), std::string(R"({"id":"job-3","state":"completed","completedSections":2,)") +
                                      R"("totalSections":2,"asset":)" + kSampleText + R"(,"error":null})");
  EXPECT_EQ(to_json(Preference{Provider::Grok}).dump(), R"({"provider":"grok"})");
  EXPECT_EQ(to_json(Preference{Provider::OpenAI}).dump(), R"({"provider":"openai"})");
}

TEST(NarrationRecords, ProviderNamesAreExactAndLowerCase) {
  // An empty provider means the text must be refused. The refusals cover case, a trailing space, a
  // wrong type, a missing, extra or repeated key, and a second value after the object.
  struct Case {
    const char* text;
    std::optional<Provider> provider;
  } cases[] = {
      {R"({"provider":"gemini"})", Provider::Gemini}, {R"({"provider":"grok"})", Provider::Grok},
      {R"({"provider":"openai"})", Provider::OpenAI}, {R"({"provider":"Gemini"})", std::nullopt},
      {R"({"provider":"xai"})", std::nullopt},        {R"({"provider":"openai "})", std::nullopt},
      {R"({"provider":1})", std::nullopt},            {R"({})", std::nullopt},
      {R"({"provider":"grok","model":"x"})", std::nullopt},
      {R"({"provider":"grok","provider":"grok"})", std::nullopt},
      {R"({"provider":"grok"}{})", std::nullopt},
      {R"(["grok"])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = parse_preference(c.text);
    EXPECT_EQ(read.ok(), c.provider.has_value()) << c.text;
    if (read.ok() && c.provider) {
      EXPECT_EQ(read->provider, *c.provider) << c.text;
    }
  }
}

TEST(NarrationRecords, StrictReadingOfTheSidecar) {
  const Json sample = Json::parse(kSampleText);
  // Each call edits its own copy of the parsed sample, so one case's change never reaches the
  // next.
  auto changed = [&](auto change) {
    Json j = sample;
    change(j);
    return j.dump();
  };
  std::string repeated = kSampleText;
  // Position 1 is just after the opening brace, giving {"title":"x","id":... with the real title
  // later on. The repeat has to be spliced in as text, because setting a key on a parsed object
  // replaces its value.
  repeated.insert(1, R"("title":"x",)");
  std::string reordered = R"({"delivery":)" + sample["delivery"].dump() + R"(,"title":"Plan \"A\"","sections":)" +
                          sample["sections"].dump() + R"(,"durationSeconds":2.5,"mimeType":"audio/wav","path":)" +
                          sample["path"].dump() + R"(,"id":)" + sample["id"].dump() + "}";
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"as written", kSampleText, true},
      {"keys in another order", reordered, true},
      {"integer cue times", changed([](Json& j) {
         j["sections"][0]["startSeconds"] = 0;
         j["sections"][0]["endSeconds"] = 12;
       }),
       true},
      {"a Delivery provider in capitals is still text", changed([](Json& j) { j["delivery"]["provider"] = "Gemini"; }),
       true},
      {"an extra key", changed([](Json& j) { j["version"] = 1; }), false},
      {"no delivery", changed([](Json& j) { j.erase("delivery"); }), false},
      {"a repeated key", repeated, false},
      {"an extra Delivery key", changed([](Json& j) { j["delivery"]["speed"] = "1"; }), false},
      {"a Delivery without style", changed([](Json& j) { j["delivery"].erase("style"); }), false},
      {"an extra Cue key", changed([](Json& j) { j["sections"][1]["speaker"] = "a"; }), false},
      {"a Cue without text", changed([](Json& j) { j["sections"][0].erase("text"); }), false},
      {"a cue time as text", changed([](Json& j) { j["sections"][0]["endSeconds"] = "1"; }), false},
      {"a duration as text", changed([](Json& j) { j["durationSeconds"] = "2.5"; }), false},
      {"sections as an object", changed([](Json& j) { j["sections"] = Json::object(); }), false},
      {"a title as null", changed([](Json& j) { j["title"] = nullptr; }), false},
      {"trailing bytes", std::string(kSampleText) + "x", false},
      {"not an object", "[]", false},
  };
  for (const auto& c : cases) {
    auto read = parse_audio_asset(c.text);
    EXPECT_EQ(read.ok(), c.accepted) << c.what << (read.ok() ? "" : ": " + read.error());
  }
  // The integer 12 must arrive as the double 12.0. It also lies past the 2.5 second duration and
  // the next cue's start at 1.0, yet the parse succeeds: this reader checks shape and types, not
  // whether the times agree.
  auto integers = parse_audio_asset(changed([](Json& j) { j["sections"][0]["endSeconds"] = 12; }));
  ASSERT_TRUE(integers.ok());
  EXPECT_EQ(integers->sections[0].end_seconds, 12.0);
}

TEST(NarrationRecords, CueTimesComeFromByteCounts) {
  // Three sections of 1 s, 1 sample and 0.5 s.
  const std::uint64_t ends[] = {48'000, 48'002, 72'002};
  // At 48,000 bytes a second the offsets give 48,000 / 48,000 = 1 s, then 2 bytes for one 16-bit
  // sample, then 24,000 bytes for 0.5 s. Each section starts at the byte where the previous one
  // ended.
  std::uint64_t start = 0;
  std::vector<Cue> cues;
  for (std::uint64_t end : ends) {
    cues.push_back(timed_cue("t", "x", start, end));
    start = end;
  }
  EXPECT_EQ(cues[0].start_seconds, 0.0);
  EXPECT_EQ(cues[0].end_seconds, 1.0);
  // Exact equality of doubles is fair here, since both sides come from the same byte count. Adding
  // up durations instead could leave tiny gaps between neighbouring cues.
  for (std::size_t i = 1; i < cues.size(); ++i) EXPECT_EQ(cues[i].start_seconds, cues[i - 1].end_seconds) << i;
  EXPECT_EQ(cues[1].end_seconds, 48'002 / 48'000.0);
  EXPECT_EQ(cues[2].end_seconds, 72'002 / 48'000.0);
}

TEST(NarrationRecords, TextThatIsNotUtf8CannotBeSaved) {
  AudioAsset asset = sample_asset();
  // The byte 0xFF never occurs in valid UTF-8. The failure has to come back as an error result
  // with a fixed message, not as an exception out of the serialiser.
  asset.title = "bad \xff title";
  auto text = sidecar_text(asset);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message, "Narration metadata could not be saved.");
}

}  // namespace
}  // namespace velmar
