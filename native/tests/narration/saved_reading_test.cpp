// Reading saved narrations back from a real Audio folder in a granted
// workspace: the reply's forms, the metadata cross-checks at their edges,
// WAV files made by SoX that are valid but not ours, truncated audio,
// links, and names or owners that would reach outside the grant.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "narration/narration_world.hpp"
#include "narration/saved_reading.hpp"
#include "support/bounded_child.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace narration;
using test::kNarrationId;

// Each test saves a narration into a temporary workspace, damages or moves one part of it on disk,
// and reads it back through the same call the fixture wraps. Together they fix the order of the
// checks: the ID first, then the audio, then the metadata and its agreement with that audio.
// Refusals are compared by exact message, error code or failing operation, so a test also shows
// which check answered. Steps within a test build on the files left by the steps before them, so
// their order matters.
const std::string kInconsistentMetadata = "Narration metadata is inconsistent.";
const std::string kSidecarDamaged = "Narration metadata is damaged.";
// The literal is split after \x93 because a hex escape takes in every hex digit that follows, and
// the 16 would otherwise become part of it. The three escaped bytes are the UTF-8 form of an en
// dash.
const std::string kRulesMessage =
    "Use 1\xE2\x80\x93" "16 narration sections, at most 16 KiB each and 64 KiB total, with a supported voice and model.";

class SavedReading : public ::testing::Test {
 protected:
  // By default this asks for the full answer with the audio data. Passing true asks for the asset
  // alone, though the audio file is still checked.
  Result<Json, NativeError> read(bool metadata_only = false, const std::string& id = kNarrationId) {
    return read_narration(world.states, world.owner(), id, metadata_only);
  }
  Json stored_sidecar() { return Json::parse(test::read_file(world.sidecar())); }
  void write_sidecar(const Json& sidecar) { test::write_file(world.sidecar(), sidecar.dump()); }

  test::NarrationWorld world;
};

// The keys come back in the object's own iteration order, so comparing the list checks both which
// keys exist and how they are ordered.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : object.items()) keys.push_back(key);
  return keys;
}

TEST_F(SavedReading, AnswersTheAssetAndTheWholeFileWithKeysInOrder) {
  world.save();
  // Whatever path the metadata holds, the answer names where the audio is.
  Json moved = stored_sidecar();
  moved["path"] = "/elsewhere/copy.wav";
  write_sidecar(moved);

  auto whole = read();
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(keys_of(*whole), (std::vector<std::string>{"asset", "data", "mimeType"}));
  EXPECT_EQ(whole->at("mimeType"), "audio/wav");
  const Json& asset = whole->at("asset");
  EXPECT_EQ(keys_of(asset), (std::vector<std::string>{"delivery", "durationSeconds", "id", "mimeType", "path",
                                                      "sections", "title"}));
  EXPECT_EQ(keys_of(asset.at("delivery")), (std::vector<std::string>{"language", "model", "provider", "style", "voice"}));
  EXPECT_EQ(keys_of(asset.at("sections")[0]), (std::vector<std::string>{"endSeconds", "startSeconds", "text", "title"}));
  // The sidecar now says /elsewhere/copy.wav, so this passes only if the path is taken from where
  // the audio was found.
  EXPECT_EQ(asset.at("path"), world.wav_file().string());
  EXPECT_EQ(asset.at("id"), kNarrationId);
  EXPECT_EQ(asset.at("durationSeconds"), 3.0);
  EXPECT_EQ(asset.at("sections")[1].at("startSeconds"), 1.5);

  // The data is the file as coreutils' encoder writes it: standard, padded.
  auto encoded = test::run_bounded({"base64", "-w0", world.wav_file().string()});
  // The -w0 option turns off line wrapping, so the encoder's output is one unbroken string that
  // can be compared directly with the data field.
  ASSERT_EQ(encoded.exit_code, 0);
  EXPECT_EQ(whole->at("data"), encoded.out);

  const struct {
    std::optional<bool> metadata_only;
    std::vector<std::string> keys;
  } forms[] = {{true, {"asset"}}, {false, {"asset", "data", "mimeType"}}};
  for (const auto& f : forms) {
    auto answer = read(*f.metadata_only);
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(keys_of(*answer), f.keys);
    // Both forms must describe the narration identically; asking for metadata only drops the data
    // and mimeType keys and changes nothing inside the asset.
    EXPECT_EQ(answer->at("asset"), asset);
  }
}

TEST_F(SavedReading, MetadataMustAgreeWithTheAudio) {
  world.save();
  const Json good = stored_sidecar();
  using Change = std::function<void(Json&)>;
  auto cue = [](double start, double end) {
    return Json{{"title", "t"}, {"text", "x"}, {"startSeconds", start}, {"endSeconds", end}};
  };
  // The saved audio lasts 3.0 s. A stated duration may be off by 0.0009 but not by 0.0011, in
  // either direction. Cues are held tighter: the first starts at exactly 0, each begins where the
  // last ended and has some length, and the final one may stop at 2.9995 but not run on to 3.0005.
  // Seventeen cues that all overlap get the rules message, so the section rules answer before the
  // timing does.
  const struct {
    const char* name;
    Change change;
    std::optional<std::string> refusal;  // nothing: accepted
  } cases[] = {
      {"as saved", [](Json&) {}, std::nullopt},
      {"duration 0.0009 long", [](Json& s) { s["durationSeconds"] = 3.0009; }, std::nullopt},
      {"duration 0.0011 long", [](Json& s) { s["durationSeconds"] = 3.0011; }, kInconsistentMetadata},
      {"duration 0.0011 short", [](Json& s) { s["durationSeconds"] = 2.9989; }, kInconsistentMetadata},
      {"another narration's id", [](Json& s) { s["id"] = "1f8b5c3e-2d1a-4b6c-9e7f-1a2b3c4d5e6f"; }, kInconsistentMetadata},
      {"another mime type", [](Json& s) { s["mimeType"] = "audio/x-wav"; }, kInconsistentMetadata},
      {"a gap between cues", [&](Json& s) { s["sections"] = Json{cue(0, 1.5), cue(1.6, 3.0)}; }, kInconsistentMetadata},
      {"first cue late", [&](Json& s) { s["sections"] = Json{cue(0.0001, 1.5), cue(1.5, 3.0)}; }, kInconsistentMetadata},
      {"last cue past the audio", [&](Json& s) { s["sections"] = Json{cue(0, 1.5), cue(1.5, 3.0005)}; },
       kInconsistentMetadata},
      {"last cue just short", [&](Json& s) { s["sections"] = Json{cue(0, 1.5), cue(1.5, 2.9995)}; }, std::nullopt},
      {"integer times", [&](Json& s) { s["sections"] = Json{cue(0, 1), cue(1, 3)}; }, std::nullopt},
      {"a cue of no length", [&](Json& s) { s["sections"] = Json{cue(0, 1.5), cue(1.5, 1.5), cue(1.5, 3.0)}; },
       kInconsistentMetadata},
      {"seventeen cues", [&](Json& s) { s["sections"] = Json(std::vector<Json>(17, cue(0, 3.0))); }, kRulesMessage},
      {"no cues", [](Json& s) { s["sections"] = Json::array(); }, kRulesMessage},
      {"a voice in another case", [](Json& s) { s["delivery"]["voice"] = "kore"; }, kRulesMessage},
      {"a blank section text", [&](Json& s) { s["sections"][0]["text"] = " "; }, kRulesMessage},
      {"provider in capitals", [](Json& s) { s["delivery"]["provider"] = "Gemini"; }, "Unknown narration provider."},
      {"an extra key", [](Json& s) { s["version"] = 2; }, kSidecarDamaged},
      {"no delivery", [](Json& s) { s.erase("delivery"); }, kSidecarDamaged},
      {"a number as title", [](Json& s) { s["title"] = 7; }, kSidecarDamaged},
  };
  for (const auto& c : cases) {
    // Starting again from the good sidecar keeps each case to a single fault; changes carried over
    // would let an earlier fault answer for a later one.
    Json sidecar = good;
    c.change(sidecar);
    write_sidecar(sidecar);
    auto answer = read(true);
    if (!c.refusal) {
      EXPECT_TRUE(answer.ok()) << c.name << ": " << answer.error().text();
      continue;
    }
    ASSERT_FALSE(answer.ok()) << c.name;
    // Malformed, inconsistent and rule-breaking metadata all share this code, so only the message
    // tells them apart.
    EXPECT_EQ(answer.error().code, NativeError::Code::InvalidArgument) << c.name;
    EXPECT_EQ(answer.error().message, *c.refusal) << c.name;
  }

  // Text after the document, and sizes at the sidecar's limit.
  const std::string text = good.dump();
  // The limit is 512 KiB, or 524,288 bytes, and it is inclusive. Padding with spaces changes the
  // size but not the document, because trailing white space is accepted; one more space is then
  // refused for size alone.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> refusal;
  } files[] = {
      {"trailing white space", text + " \n", std::nullopt},
      {"a second value", text + "{}", kSidecarDamaged},
      {"a trailing comment", text + "// done", kSidecarDamaged},
      {"524,288 bytes", text + std::string(524'288 - text.size(), ' '), std::nullopt},
      {"524,289 bytes", text + std::string(524'289 - text.size(), ' '), "Narration exceeds its size limit."},
  };
  for (const auto& f : files) {
    test::write_file(world.sidecar(), f.bytes);
    auto answer = read(true);
    if (!f.refusal) {
      EXPECT_TRUE(answer.ok()) << f.name << ": " << answer.error().text();
      continue;
    }
    ASSERT_FALSE(answer.ok()) << f.name;
    EXPECT_EQ(answer.error().message, *f.refusal) << f.name;
  }
}

// The audio is read and checked before the metadata: with no sidecar at all,
// audio that is not ours is refused for what it is.
TEST_F(SavedReading, AudioIsCheckedFirstAndOnlyInItsOwnLayout) {
  world.save();
  const std::string ours = test::read_file(world.wav_file());
  fs::remove(world.sidecar());
  const std::string raw = (world.dir / "outside" / "tone.pcm").string();
  // Dropping the header leaves the bare samples, which SoX can wrap again in other formats.
  test::write_file(raw, ours.substr(kWavHeaderBytes));
  // SoX applies format options to the file name that follows them, so the raw input's options come
  // before its name and the caller's options go between it and the output. The -D option turns off
  // dither, which would otherwise be free to alter sample values.
  auto sox = [&](std::vector<std::string> output) {
    std::vector<std::string> args = {"sox", "-D", "-V1", "-t", "raw", "-r", "24000", "-e", "signed-integer",
                                     "-b", "16", "-c", "1", "-L", raw};
    args.insert(args.end(), output.begin(), output.end());
    args.push_back((world.dir / "outside" / "made.wav").string());
    auto run = test::run_bounded(args);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    return test::read_file(world.dir / "outside" / "made.wav");
  };
  const std::string damaged = "Saved narration is damaged or unsupported.";
  // The two truncations fail differently. Losing two bytes leaves whole samples that no longer
  // match the length in the header, so the file is damaged; losing one leaves half a sample, which
  // breaks the PCM rule.
  const struct {
    const char* name;
    std::string bytes;
    std::string refusal;
  } cases[] = {
      {"SoX at 44.1 kHz", sox({"-r", "44100"}), damaged},
      {"SoX in stereo", sox({"-c", "2"}), damaged},
      {"truncated by two bytes", ours.substr(0, ours.size() - 2), damaged},
      {"truncated by one byte", ours.substr(0, ours.size() - 1),
       "Narration must be valid mono PCM, at most ten minutes."},
      {"truncated inside the header", ours.substr(0, 40), damaged},
      {"empty", "", damaged},
  };
  for (const auto& c : cases) {
    test::write_file(world.wav_file(), c.bytes);
    // Even a metadata-only read refuses bad audio, and since the sidecar is gone these messages
    // can only come from the audio check.
    auto answer = read(true);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error().message, c.refusal) << c.name;
  }

  // SoX's own file for our format is ours byte for byte, so it reads; then
  // the missing metadata is what fails.
  test::write_file(world.wav_file(), sox({}));
  auto no_sidecar = read(true);
  ASSERT_FALSE(no_sidecar.ok());
  EXPECT_EQ(no_sidecar.error().code, NativeError::Code::NotFound) << no_sidecar.error().text();
}

TEST_F(SavedReading, NothingIsReadThroughLinksOrOutsideTheGrant) {
  world.save();
  const fs::path elsewhere = world.outside() / "plan";
  fs::create_directories(elsewhere);

  // Ids are checked before any file is touched: the owner does not even exist.
  for (const char* id : {"0F8B5C3E-2D1A-4B6C-9E7F-1A2B3C4D5E6F", "0f8b5c3e-2d1a-4b6c-ce7f-1a2b3c4d5e6f",
                         "../../outside/plan/0f8b5c3e-2d1a-4b6c", ""}) {
    // The IDs fail for capitals, for a c where the UUID variant digit belongs, for path parts, and
    // for being empty. A missing owner would give a different error if it were looked at first.
    auto answer = read_narration(world.states, world.granted() / "missing.md", id, true);
    ASSERT_FALSE(answer.ok()) << id;
    EXPECT_EQ(answer.error().message, "Invalid narration ID.") << id;
  }

  // Owners outside the grant, named directly or through "..".
  test::write_file(world.outside() / "plan.md", "# Other\n");
  // Joining paths does not resolve "..", so the second owner reaches the call with the dots still
  // in it and gets a different code from the plain outside path.
  const struct {
    fs::path owner;
    NativeError::Code code;
  } outside_owners[] = {{world.outside() / "plan.md", NativeError::Code::AccessDenied},
                        {world.granted() / ".." / "outside" / "plan.md", NativeError::Code::InvalidArgument}};
  for (const auto& o : outside_owners) {
    auto answer = read_narration(world.states, o.owner, kNarrationId, true);
    ASSERT_FALSE(answer.ok()) << o.owner;
    EXPECT_EQ(answer.error().code, o.code) << o.owner << ": " << answer.error().text();
  }

  // The audio file as a link, to a copy inside the grant and to one outside.
  const std::string audio = test::read_file(world.wav_file());
  test::write_file(world.granted() / "copy.wav", audio);
  test::write_file(elsewhere / "copy.wav", audio);
  // The real file is moved aside so that a link can take its name; it returns after the loop.
  fs::rename(world.wav_file(), world.granted() / "original.wav");
  for (const fs::path& target : {world.granted() / "copy.wav", elsewhere / "copy.wav"}) {
    fs::create_symlink(target, world.wav_file());
    auto answer = read(false);
    // Both targets hold the very same valid audio, and one is inside the grant, so it is the link
    // itself that is refused and not its contents or destination.
    EXPECT_FALSE(answer.ok()) << target;
    fs::remove(world.wav_file());
  }
  fs::rename(world.granted() / "original.wav", world.wav_file());
  // This control read shows the narration is whole again, so the failures that follow come from
  // the folder swaps alone.
  ASSERT_TRUE(read(true).ok());

  // The Audio folder, then the whole resource folder, swapped for links.
  const fs::path resources = world.granted() / "plan";
  fs::rename(world.audio(), world.granted() / "Audio.real");
  // The link leads to the real folder with its files intact, still within the grant, and is
  // refused all the same.
  fs::create_directory_symlink(world.granted() / "Audio.real", world.audio());
  auto linked_audio = read(true);
  ASSERT_FALSE(linked_audio.ok());
  EXPECT_EQ(linked_audio.error().message, "Narration folders must be regular managed directories.");
  fs::remove(world.audio());

  // With the link removed there is no Audio folder at all, which fails while inspecting it and so
  // stays distinct from the refusal of a link.
  auto no_audio = read(true);
  ASSERT_FALSE(no_audio.ok());
  EXPECT_EQ(no_audio.error().operation, "Inspect narration folder");

  fs::rename(world.granted() / "Audio.real", elsewhere / "Audio");
  // The marker file is copied before the original folder is deleted. With it and the moved Audio
  // folder, the outside copy has what the real one had, so a reader that followed the link would
  // find a complete narration.
  test::write_file(elsewhere / ".velmar-resources", test::read_file(resources / ".velmar-resources"));
  fs::remove_all(resources);
  fs::create_directory_symlink(elsewhere, resources);
  auto linked_resources = read(true);
  EXPECT_FALSE(linked_resources.ok());
  // Removing a symlink deletes only the link, leaving the folder it points to. The next read
  // therefore meets a missing resource folder.
  fs::remove(resources);

  auto no_resources = read(true);
  ASSERT_FALSE(no_resources.ok());
  EXPECT_EQ(no_resources.error().message, "Managed narration folder is missing.");
}

}  // namespace
}  // namespace velmar
