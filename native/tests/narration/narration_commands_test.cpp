// The two narration commands as the page reaches them: through the
// dispatcher with the arguments the window sends, from the window "main"
// or another one, over real files in a granted folder.
#include <gtest/gtest.h>

#include "catalogue/dispatch_wait.hpp"
#include "narration/narration_commands.hpp"
#include "narration/narration_world.hpp"
#include "narration/scripted_voice_settings.hpp"
#include "support/running_context.hpp"

namespace velmar {
namespace {

using namespace narration;
using test::kNarrationId;

// Each test gets fresh folders, states and handlers. The world writes real files, while the
// commands run over ctx, so the grants or settings a command needs have to be registered in
// ctx.states().
class NarrationCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context's states stand in for the world's: the same grants.
    auto loaded = GrantRegistry::load(world.dir / "config", world.dir / "docs");
    ASSERT_TRUE(loaded.ok());
    // The world's constructor ran before SetUp, so its grant was already made when the config
    // folder was loaded.
    ctx.states().manage(*loaded);
    register_narration_handlers(table);
  }
  // Waits for the answer, so a test can check side effects right after the call.
  catalogue::Answer ask(const std::string& name, Json payload, const std::string& window = "main") {
    return test::dispatch_and_wait(table, ctx, name, std::move(payload), window);
  }

  // Declared first, so it is destroyed last, after ctx and table.
  test::NarrationWorld world;
  test::RunningContext ctx;
  catalogue::HandlerTable table;
};

TEST_F(NarrationCommands, ReadAnswersFromTheSavedFiles) {
  world.save();
  // A complete request; each row sends it as it is or changes one argument or the window.
  const Json request{{"ownerPath", world.owner().string()}, {"audioId", kNarrationId}};
  const struct {
    const char* name;
    Json payload;
    std::string window;
    std::optional<Json> error;  // nothing: answered
    std::vector<std::string> keys;
  } cases[] = {
      {"audio", request, "main", std::nullopt, {"asset", "data", "mimeType"}},
      {"metadata null", [&] { Json p = request; p["metadataOnly"] = nullptr; return p; }(), "main", std::nullopt,
       {"asset", "data", "mimeType"}},
      {"metadata only", [&] { Json p = request; p["metadataOnly"] = true; return p; }(), "main", std::nullopt,
       {"asset"}},
      {"another window", request, "browser-controls", NativeError::invalid("Narration requires the main app").to_json(),
       {}},
      {"no window named", request, "", NativeError::invalid("Narration requires the main app").to_json(), {}},
      {"upper-case id", [&] { Json p = request; p["audioId"] = "0F8B5C3E-2D1A-4B6C-9E7F-1A2B3C4D5E6F"; return p; }(),
       "main", NativeError::invalid("Invalid narration ID.").to_json(), {}},
  };
  for (const auto& c : cases) {
    auto answer = ask("narration_read", c.payload, c.window);
    if (c.error) {
      ASSERT_FALSE(answer.ok()) << c.name;
      EXPECT_EQ(answer.error(), *c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error().dump();
    std::vector<std::string> keys;
    for (const auto& [key, _] : answer->items()) keys.push_back(key);
    // The whole key list must match: metadataOnly = true has to leave out data and mimeType, while
    // null counts as not asked for.
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(answer->at("asset").at("path"), world.wav_file().string()) << c.name;
  }

  // Arguments the catalogue refuses never reach the body.
  auto undecodable = ask("narration_read", Json{{"ownerPath", world.owner().string()}});
  // The request lacks audioId. Only the refusal is checked, not its wording.
  EXPECT_FALSE(undecodable.ok());
}

TEST_F(NarrationCommands, StatusAnswersFromTheRegisteredSettings) {
  // Nothing registered: nothing configured.
  auto unconfigured = ask("narration_status", Json{{"refresh", true}});
  ASSERT_TRUE(unconfigured.ok()) << unconfigured.error().dump();
  // With no settings registered the command still answers, naming gemini and a definite false.
  // Once settings exist, the rows below expect null for a provider whose key has not been looked
  // up.
  EXPECT_EQ(unconfigured->at("provider"), "gemini");
  EXPECT_EQ(unconfigured->at("configured"), false);

  auto settings = std::make_shared<test::ScriptedVoiceSettings>();
  settings->preferred = Provider::OpenAI;
  settings->keyring = {Provider::Grok};
  // Registered as the interface VoiceSettings, not as the scripted type the pointer has.
  ctx.states().manage<VoiceSettings>(settings);
  // The rows share one settings object and their order matters. The openai rows do not refresh and
  // get null; the third row asks about grok and gets true; the fourth gets true again without a
  // refresh. The single keyring ask counted after the loop shows that the earlier answer was
  // reused.
  const struct {
    const char* name;
    Json payload;
    std::string window;
    Json provider;
    Json configured;
  } cases[] = {
      {"preferred, no refresh", Json{{"refresh", false}}, "main", "openai", nullptr},
      {"provider null", Json{{"refresh", false}, {"provider", nullptr}}, "main", "openai", nullptr},
      {"grok refreshed", Json{{"refresh", true}, {"provider", "grok"}}, "main", "grok", true},
      {"grok as an object", Json{{"refresh", false}, {"provider", {{"grok", nullptr}}}}, "main", "grok", true},
  };
  for (const auto& c : cases) {
    auto answer = ask("narration_status", c.payload, c.window);
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error().dump();
    EXPECT_EQ(answer->at("provider"), c.provider) << c.name;
    // Asking about grok leaves the preferred provider as it was.
    EXPECT_EQ(answer->at("preferredProvider"), "openai") << c.name;
    EXPECT_EQ(answer->at("configured"), c.configured) << c.name;
  }
  EXPECT_EQ(settings->keyring_asks, 1);

  // refresh is true here, so a window check that came after the keyring lookup would raise the
  // count.
  auto other = ask("narration_status", Json{{"refresh", true}}, "browser-controls");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), NativeError::invalid("Narration requires the main app").to_json());
  EXPECT_EQ(settings->keyring_asks, 1) << "another window's status asks nothing";
  // The provider name must match in case, and refresh cannot be left out.
  for (const Json& refused : {Json{{"refresh", true}, {"provider", "Grok"}}, Json{{"provider", "grok"}}})
    EXPECT_FALSE(ask("narration_status", refused).ok()) << refused.dump();
}

// The Settings view's three changes: only from the main window, Gemini
// when no provider is named, and a key refused before any store is asked.
TEST_F(NarrationCommands, SettingsChangesReachTheRegisteredStore) {
  auto settings = std::make_shared<test::ScriptedVoiceSettings>();
  ctx.states().manage<VoiceSettings>(settings);
  const std::string key = "abcdefghij-_KLMNO789";
  const Json refused = NativeError::invalid("Narration requires the main app").to_json();
  for (const char* name : {"narration_set_provider", "narration_set_key", "narration_clear_key"}) {
    // Grok differs from the starting state, which is Gemini preferred and an empty keyring, so a
    // change let through from the wrong window would show in the checks after the loop.
    Json payload{{"provider", "grok"}};
    if (std::string(name) == "narration_set_key") payload["key"] = key;
    auto other = ask(name, payload, "browser-controls");
    ASSERT_FALSE(other.ok()) << name;
    EXPECT_EQ(other.error(), refused) << name;
  }
  EXPECT_EQ(settings->preferred, Provider::Gemini);
  EXPECT_TRUE(settings->keyring.empty());

  // The key has 20 characters, and that length is accepted further down. Dropping one leaves 19,
  // which is refused; the second row is long enough but holds a slash.
  for (const Json& bad : {Json{{"key", key.substr(1)}}, Json{{"key", key + "/"}}}) {
    auto answer = ask("narration_set_key", bad);
    ASSERT_FALSE(answer.ok()) << bad.dump();
    EXPECT_EQ(answer.error(), NativeError::invalid("Enter a valid voice provider API key.").to_json());
  }
  EXPECT_TRUE(settings->keyring.empty());

  // The spaces and the line break around the key are cut off before it is stored: last_key is the
  // bare key.
  auto stored = ask("narration_set_key", Json{{"key", "  " + key + "\n"}});
  ASSERT_TRUE(stored.ok()) << stored.error().dump();
  EXPECT_EQ(*stored, Json(nullptr));
  EXPECT_EQ(settings->keyring, std::set<Provider>{Provider::Gemini});
  EXPECT_EQ(settings->last_key, key);
  ASSERT_TRUE(ask("narration_set_key", Json{{"key", key}, {"provider", "openai"}}).ok());
  // No provider is named, so this clears Gemini's key, and the OpenAI key stored just before must
  // survive it.
  ASSERT_TRUE(ask("narration_clear_key", Json::object()).ok());
  EXPECT_EQ(settings->keyring, std::set<Provider>{Provider::OpenAI});

  ASSERT_TRUE(ask("narration_set_provider", Json{{"provider", "openai"}}).ok());
  EXPECT_EQ(settings->preferred, Provider::OpenAI);
  // Unlike the two key commands, this one has no default provider.
  EXPECT_FALSE(ask("narration_set_provider", Json::object()).ok()) << "the provider is required";
}

// Without a registered store nothing can be changed.
TEST_F(NarrationCommands, SettingsChangesNeedAStore) {
  // The fixture registers no VoiceSettings. narration_status still answers in that state, but a
  // change is refused.
  auto answer = ask("narration_set_provider", Json{{"provider", "grok"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), NativeError::invalid("Voice settings are unavailable.").to_json());
}

}  // namespace
}  // namespace velmar
