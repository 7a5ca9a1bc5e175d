// The narration status over scripted settings and keys: which provider the
// key state is about, when the keyring is asked (only with refresh), what
// null, false and true mean for each entry, and the fixed catalogue.
#include <gtest/gtest.h>

#include "narration/scripted_voice_settings.hpp"
#include "narration/status.hpp"

namespace velmar {
namespace {

using namespace narration;
using test::ScriptedVoiceSettings;

// Each test fills a scripted settings double, asks narration_status for the JSON status and checks
// its fields; the provider entries come in the order gemini, grok, openai. A key state has three
// values: true for a known key, false for one looked for and not found, and null when nobody
// asked. The double counts its keyring queries, so a test can tell an answer from the cache from
// one that cost a query. This helper reduces the entries to their key states, so that one array
// comparison covers all three.
Json entry_states(const Json& status) {
  Json out = Json::array();
  for (const Json& entry : status.at("providers")) out.push_back(entry.at("configured"));
  return out;
}

TEST(NarrationStatus, KeyStatesFollowRefreshAndTheCache) {
  // Named so that the table can tell unknown from absent: JSON null and false are different
  // values, and a status that mixed them up would fail the comparison.
  const Json null = nullptr;
  const struct {
    const char* name;
    Provider preferred;
    // The keyring holds what a query could find, the cache what is known without one. In the first
    // row two keys are stored but nothing is asked, so all entries stay null.
    std::set<Provider> keyring;
    std::set<Provider> cached;
    bool refresh;
    // Empty means that the preferred provider is the subject. In the second row Gemini is
    // preferred, but the argument makes OpenAI the subject: its entry turns false, while Grok's
    // stored key stays unknown because the query was about OpenAI alone.
    std::optional<Provider> provider;
    const char* subject;
    Json configured;
    Json entries;  // gemini, grok, openai
    // A count and not a flag, so that asking once per provider instead of once per status would be
    // noticed.
    int keyring_asks;
  } cases[] = {
      {"start, no refresh, keys stored", Provider::Gemini, {Provider::Gemini, Provider::Grok}, {}, false,
       std::nullopt, "gemini", null, Json{null, null, null}, 0},
      {"refresh for a provider without a key", Provider::Gemini, {Provider::Grok}, {}, true, Provider::OpenAI,
       "openai", false, Json{null, null, false}, 1},
      {"refresh finds the preferred key", Provider::Grok, {Provider::Grok}, {}, true, std::nullopt, "grok", true,
       Json{null, true, null}, 1},
      {"a cached key needs no keyring", Provider::Gemini, {}, {Provider::OpenAI}, false, Provider::OpenAI, "openai",
       true, Json{null, null, true}, 0},
      {"cached keys of others show, absent ones stay unknown", Provider::Gemini, {}, {Provider::Grok}, true,
       Provider::Gemini, "gemini", false, Json{false, true, null}, 1},
      {"argument over preference", Provider::Gemini, {}, {}, false, Provider::Grok, "grok", null,
       Json{null, null, null}, 0},
  };
  for (const auto& c : cases) {
    // A new double for each row keeps the query count and the cache of one row out of the next.
    ScriptedVoiceSettings settings;
    settings.preferred = c.preferred;
    settings.keyring = c.keyring;
    settings.cached = c.cached;
    auto status = narration_status(settings, c.refresh, c.provider);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.error().text();
    EXPECT_EQ(status->at("provider"), c.subject) << c.name;
    // The preference is reported unchanged even when the argument names another provider as the
    // subject.
    EXPECT_EQ(status->at("preferredProvider"), provider_name(c.preferred)) << c.name;
    // The top-level state repeats the entry of the subject: in the fifth row both are false for
    // Gemini, while Grok's cached key shows true in the list.
    EXPECT_EQ(status->at("configured"), c.configured) << c.name;
    EXPECT_EQ(entry_states(*status), c.entries) << c.name;
    EXPECT_EQ(settings.keyring_asks, c.keyring_asks) << c.name;
    EXPECT_EQ(status->at("supported"), true) << c.name;
    EXPECT_EQ(status->at("maximumSeconds"), 600) << c.name;
    EXPECT_EQ(status->at("maximumSections"), 16) << c.name;
  }
}

TEST(NarrationStatus, FailuresOfTheSettingsPassThrough) {
  ScriptedVoiceSettings damaged;
  damaged.preference_error = NativeError::invalid("Saved voice settings are damaged.");
  // A provider is given, and still the damaged preference refuses the status: the argument does
  // not spare the read, as the status reports the preference as well.
  auto refused = narration_status(damaged, false, Provider::Grok);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Saved voice settings are damaged.");

  ScriptedVoiceSettings locked;
  locked.keyring_error = NativeError::invalid("Voice credentials require an unlocked keyring.");
  // The error is already scripted here, so success proves that the keyring was not touched, not
  // that it was in order.
  auto unlocked = narration_status(locked, false, std::nullopt);
  EXPECT_TRUE(unlocked.ok()) << "without refresh the keyring is never asked";
  auto asked = narration_status(locked, true, std::nullopt);
  // A keyring that cannot be read makes the whole status fail. It is not reported as false, which
  // would claim that the key is absent.
  ASSERT_FALSE(asked.ok());
  EXPECT_EQ(asked.error().message, "Voice credentials require an unlocked keyring.");
}

// With nothing registered the status says plainly that no key is known:
// unknown before a refresh, absent after one, never ready.
TEST(NarrationStatus, UnconfiguredDefault) {
  StateRegistry states;
  // An empty registry still yields usable settings, with Gemini as the preference, so callers need
  // no separate case for it.
  auto settings = voice_settings(states);
  auto quiet = narration_status(*settings, false, std::nullopt);
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(quiet->at("preferredProvider"), "gemini");
  EXPECT_TRUE(quiet->at("configured").is_null());
  // The refresh turns unknown into absent: with no keys behind the default settings, the answer
  // changes from null to false.
  auto refreshed = narration_status(*settings, true, Provider::OpenAI);
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(refreshed->at("configured"), false);

  auto scripted = std::make_shared<ScriptedVoiceSettings>();
  // The type is spelled out so that the object is registered under the interface that
  // voice_settings looks up, and not under the type of the double.
  states.manage<VoiceSettings>(scripted);
  // Comparing addresses shows that the lookup hands out the registered object itself and not a
  // copy.
  EXPECT_EQ(voice_settings(states).get(), scripted.get());
}

TEST(NarrationStatus, CatalogueIsFixed) {
  ScriptedVoiceSettings settings;
  auto status = narration_status(settings, false, std::nullopt);
  ASSERT_TRUE(status.ok());
  // These references point into the status, which must stay alive for the rest of the test.
  const Json& providers = status->at("providers");
  ASSERT_EQ(providers.size(), 3u);
  // Entries are picked by position, so the provider names are checked first; otherwise a changed
  // order would show up as many confusing differences further down.
  const Json& gemini = providers[0];
  const Json& grok = providers[1];
  const Json& openai = providers[2];
  EXPECT_EQ(gemini.at("provider"), "gemini");
  EXPECT_EQ(grok.at("provider"), "grok");
  EXPECT_EQ(openai.at("provider"), "openai");

  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(gemini.at("models"), (Json{"gemini-3.8-flash-tts", "gemini-3.8-flash-lite-tts"}));
  EXPECT_EQ(gemini.at("voices"),
            (Json{"Kore", "Puck", "Charon", "Aoede", "Leda", "Orus", "Iapetus", "Achernar"}));
  EXPECT_EQ(gemini.at("defaultVoice"), "Kore");
  EXPECT_EQ(gemini.at("defaultStyle"), "calm, clear, conversational");
  EXPECT_EQ(gemini.at("delivery"), "Free-text style instructions");
  // Lists that do not apply are left out and not set to null or to an empty array, so a reader has
  // to test for the key.
  for (const char* absent : {"languages", "languageNotes", "styles"}) EXPECT_FALSE(gemini.contains(absent)) << absent;

  EXPECT_EQ(grok.at("models"), Json{"grok-tts"});
  // The size with the first and last entry catches an added or removed voice and a shift at either
  // end without repeating all 28 names.
  EXPECT_EQ(grok.at("voices").size(), 28u);
  EXPECT_EQ(grok.at("voices")[0], "carina");
  EXPECT_EQ(grok.at("voices")[27], "sal");
  EXPECT_EQ(grok.at("languages").size(), 21u);
  EXPECT_EQ(grok.at("languages")[0], "auto");
  EXPECT_EQ(grok.at("languages")[20], "vi");
  EXPECT_EQ(grok.at("styles"), (Json{"natural", "soft", "whisper", "loud", "slow", "fast", "emphasis"}));
  EXPECT_EQ(grok.at("defaultModel"), "grok-tts");
  EXPECT_EQ(grok.at("defaultVoice"), "eve");
  EXPECT_EQ(grok.at("defaultStyle"), "natural");
  EXPECT_EQ(grok.at("languageNotes"),
            "Other languages may work with varying accuracy; do not claim documented Polish support for Grok.");

  EXPECT_EQ(openai.at("models"), Json{"gpt-4o-mini-tts"});
  EXPECT_EQ(openai.at("voices").size(), 13u);
  EXPECT_EQ(openai.at("voices")[11], "marin");
  // The default is at index 11 of 13 here, so the first voice of the list must not be taken for
  // the default.
  EXPECT_EQ(openai.at("defaultVoice"), "marin");
  EXPECT_FALSE(openai.contains("languages"));
  EXPECT_FALSE(openai.contains("styles"));
  EXPECT_EQ(openai.at("languageNotes"),
            "Write the script in the requested language; Polish is supported. Voices are optimized for English.");
  EXPECT_EQ(openai.at("delivery"),
            "Free-text tone, pace and emotion instructions. Long sections are split into bounded requests while "
            "preserving section timings. Requires an OpenAI Platform API key and separate API billing; "
            "Codex/ChatGPT login is not used.");
  const std::vector<std::string> keys = {"provider", "models", "voices", "configured", "defaultModel",
                                         "defaultVoice", "defaultStyle", "delivery"};
  // This asks for the presence of a key, not for a value: "configured" is null for an unknown key
  // state and still has to be there.
  for (const Json& entry : providers)
    for (const std::string& key : keys) EXPECT_TRUE(entry.contains(key)) << entry.at("provider") << " " << key;
}

}  // namespace
}  // namespace velmar
