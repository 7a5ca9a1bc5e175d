// The preferred provider in a real settings file in a temporary
// configuration directory: its one accepted form, the refusals, the cache,
// and a save that finds the file changed since it was read. (Keys are
// tested on a real keyring with the platform's secret items.)
#include <gtest/gtest.h>

#include "narration/stored_voice_settings.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace narration;

// Each test drives a StoredVoiceSettings over a settings folder inside a temporary directory and
// checks both its answers and the bytes left on disk. The folder is given as two callbacks, one
// that names the directory for reading and one that creates it for saving, and the tests replace
// either to fail or to interfere. A store remembers the choice it has read or saved, so tests that
// need a fresh look at the file build a new store. The last test is separate and covers the form
// of a provider key.
class VoicePreference : public ::testing::Test {
 protected:
  // Two levels below the temporary directory, and neither exists at the start. Tests that place a
  // file themselves must create the directories first.
  fs::path config() const { return dir_.path() / "config" / "com.velmar.app"; }
  fs::path file() const { return config() / kSettingsFile; }
  // The hook runs when a save asks for its directory, which is after the save has looked at the
  // file and before it writes. The callbacks use the fixture, so a store must not outlive it.
  std::unique_ptr<StoredVoiceSettings> settings(std::function<void()> before_create = [] {}) {
    SettingsFolder folder{[this]() -> Result<fs::path, std::string> { return config(); },
                          [this, before_create]() -> Result<fs::path, std::string> {
                            before_create();
                            fs::create_directories(config());
                            return config();
                          }};
    // The first argument is null because these tests deal with the preference alone and do not
    // touch keys.
    return std::make_unique<StoredVoiceSettings>(nullptr, std::move(folder));
  }
  std::string error_text(const Result<Ok, NativeError>& r) { return r ? "ok" : r.error().text(); }

  test::TempDir dir_;
};

TEST_F(VoicePreference, NoFileMeansGeminiAndWritesNothing) {
  auto store = settings();
  EXPECT_EQ(*store->preferred_provider(), Provider::Gemini);
  // The directory itself must still be missing: a read may use the naming callback but not the
  // creating one.
  EXPECT_FALSE(fs::exists(config()));
}

TEST_F(VoicePreference, SavingWritesTheOneKeyAndASecondSaveFollowsIt) {
  auto store = settings();
  ASSERT_EQ(error_text(store->save_preferred_provider(Provider::OpenAI)), "ok");
  EXPECT_EQ(test::read_file(file()), R"({"provider":"openai"})");
  EXPECT_EQ(*store->preferred_provider(), Provider::OpenAI);
  // The file now differs from the missing one the store first met. The save has to count its own
  // earlier write as known, or it would report a conflict with itself.
  ASSERT_EQ(error_text(store->save_preferred_provider(Provider::Grok)), "ok");
  EXPECT_EQ(test::read_file(file()), R"({"provider":"grok"})");
  // Another run reads what this one saved.
  EXPECT_EQ(*settings()->preferred_provider(), Provider::Grok);
}

TEST_F(VoicePreference, FilesNotOfTheOneFormAreRefusedForReadsAndSaves) {
  const std::string damaged = "Saved voice settings are damaged.";
  // Seven rows break the form and one the size. The last holds a valid object of 19 bytes padded
  // with 1,006 spaces, so its length alone is the reason for the refusal.
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"capital letter", R"({"provider":"Grok"})", damaged},
      {"second key", R"({"provider":"grok","voice":"eve"})", damaged},
      {"repeated key", R"({"provider":"grok","provider":"grok"})", damaged},
      {"no key", "{}", damaged},
      {"ten bytes, not an object", "\"gemini\"  ", damaged},
      {"bytes that are not text", "\xff\xfe{\x00\"\x00", damaged},
      {"a provider that is not text", "{\"provider\":\"gr\xc3\"}", damaged},
      {"1025 bytes", R"({"provider":"grok"})" + std::string(1025 - 19, ' '), "Narration exceeds its size limit."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(config());
    test::write_file(file(), c.text);
    auto store = settings();
    auto read = store->preferred_provider();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text(), c.error);
    // A save does not repair or replace a file it cannot read: it gives the same error as the
    // read, although the new choice is valid.
    EXPECT_EQ(error_text(store->save_preferred_provider(Provider::Gemini)), c.error);
    EXPECT_EQ(test::read_file(file()), c.text) << "a refused save leaves the file";
  }
  // 1024 bytes are still read.
  test::write_file(file(), R"({"provider":"grok"})" + std::string(1024 - 19, ' '));
  EXPECT_EQ(*settings()->preferred_provider(), Provider::Grok);
}

TEST_F(VoicePreference, ALinkIsNotFollowed) {
  fs::create_directories(config());
  test::write_file(dir_.path() / "elsewhere.json", R"({"provider":"grok"})");
  // The target holds a valid preference, so the refusals below come from the link and not from the
  // content.
  fs::create_symlink(dir_.path() / "elsewhere.json", file());
  auto store = settings();
  EXPECT_FALSE(store->preferred_provider().ok());
  EXPECT_FALSE(store->save_preferred_provider(Provider::OpenAI).ok());
  EXPECT_EQ(test::read_file(dir_.path() / "elsewhere.json"), R"({"provider":"grok"})");
}

TEST_F(VoicePreference, AFileChangedSinceItWasReadIsNotOverwritten) {
  fs::create_directories(config());
  test::write_file(file(), R"({"provider":"grok"})");
  // Another writer replaces the file between this save's read and its write.
  auto store = settings([this] { test::write_file(file(), R"({"provider":"openai"})"); });
  ASSERT_EQ(*store->preferred_provider(), Provider::Grok);
  auto saved = store->save_preferred_provider(Provider::Gemini);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, NativeError::Code::RevisionConflict);
  // The other writer's choice survives; the refused save has left no trace in the file.
  EXPECT_EQ(test::read_file(file()), R"({"provider":"openai"})");
  EXPECT_EQ(*store->preferred_provider(), Provider::Grok) << "the cache keeps the choice it knew";
}

TEST_F(VoicePreference, AMissingDirectoryIsMadeAndFailuresAreNamed) {
  // The reason given by the callback, "no home", does not reach the caller; both operations answer
  // with the fixed text.
  SettingsFolder nowhere{[]() -> Result<fs::path, std::string> { return fail(std::string("no home")); },
                         []() -> Result<fs::path, std::string> { return fail(std::string("no home")); }};
  StoredVoiceSettings lost(nullptr, nowhere);
  EXPECT_EQ(lost.preferred_provider().error().text(), "Voice settings are unavailable.");
  EXPECT_EQ(error_text(lost.save_preferred_provider(Provider::Grok)), "Voice settings are unavailable.");

  // Here the directory can be named but not made: reading finds no file and falls back to Gemini,
  // while saving gets as far as the creation step, which the error names as its operation.
  SettingsFolder unmakeable{[this]() -> Result<fs::path, std::string> { return config(); },
                            []() -> Result<fs::path, std::string> { return fail(std::string("read-only")); }};
  StoredVoiceSettings stuck(nullptr, unmakeable);
  auto saved = stuck.save_preferred_provider(Provider::Grok);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, NativeError::Code::IoError);
  EXPECT_EQ(saved.error().operation, "Create voice settings directory");
  EXPECT_EQ(*stuck.preferred_provider(), Provider::Gemini) << "a failed save changes nothing";
}

TEST(ProviderKeyForm, TrimsThenAcceptsOnlyTheKeyAlphabet) {
  // Exactly 20 characters, the shortest accepted length, with both permitted signs, the hyphen and
  // the underscore. Dropping the first character gives 19 and a refusal; at the other end 256 pass
  // and 257 do not.
  const std::string twenty = "abcdefghij-_KLMNO789";
  // Trimming also removes a no-break space, which takes two bytes in UTF-8, but a space inside
  // stays and is refused: that row has 21 characters, so its length is not the cause.
  const struct {
    std::string entered;
    std::optional<std::string> key;
  } cases[] = {
      {twenty, twenty},
      {" \n\t" + twenty + "\u00a0 \r\n", twenty},
      {std::string(256, 'k'), std::string(256, 'k')},
      {twenty.substr(1), std::nullopt},
      {std::string(257, 'k'), std::nullopt},
      {twenty + ".", std::nullopt},
      {twenty + "+", std::nullopt},
      {twenty + "/", std::nullopt},
      {twenty + "é", std::nullopt},
      {"abcdefghij klmnopqrst", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto checked = checked_provider_key(c.entered);
    if (c.key) {
      ASSERT_TRUE(checked.ok()) << c.entered;
      EXPECT_EQ(checked->view(), *c.key);
    } else {
      ASSERT_FALSE(checked.ok()) << c.entered;
      // One text serves for each kind of refusal, and it does not repeat what was entered.
      EXPECT_EQ(checked.error().text(), "Enter a valid voice provider API key.");
    }
  }
}

}  // namespace
}  // namespace velmar
