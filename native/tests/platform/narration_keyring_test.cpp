// The speech providers' API keys in a real gnome-keyring on a private bus:
// one item per provider where secret-tool sees it, a key filed by another
// program read back, the cache in front of the keyring, deleting, and the
// one refusal when no keyring answers.
#include <gtest/gtest.h>

#include <string>

#include "keyring_session.hpp"
#include "narration/stored_voice_settings.hpp"
#include "platform/desktop_secret_items.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace narration_keyring {

namespace fs = std::filesystem;
using keyring_test::in_keyring_child;
using narration::Provider;

const std::string kService = "com.velmar.app.narration";
const std::string kGeminiKey = "AIzaSyD-gemini_key_0123456789abcdef";
const std::string kGrokKey = "xai-grok_key_0123456789ABCDEFabcdef";
const std::string kOpenAiKey = "sk-proj-openai_key_0123456789abcdef";

class NarrationKeyringSession : public keyring_test::KeyringSession {
 protected:
  // A misspelt name matches no test, and a skipped one passes none; run_in_child fails on both
  // because it looks for exactly one passed test in the output.
  void run_narration_child(const std::string& name) { run_in_child(name, "NarrationKeysInKeyring"); }
};

TEST_F(NarrationKeyringSession, StoredKeysAreTheItemsSecretToolSees) {
  start_keyring();
  run_narration_child("StoresReadsAndDeletesKeys");
  // The child has exited by now, so its cache is gone and the value can only come from the keyring
  // itself.
  EXPECT_EQ(secret_tool_lookup("grok", kService), kGrokKey);
  // A lookup that finds nothing leaves the output file empty, which reads back as an empty string.
  EXPECT_EQ(secret_tool_lookup("gemini", kService), "") << "deleted";
  // Without a second argument the lookup uses the service "com.velmar.app", which differs from
  // kService.
  EXPECT_EQ(secret_tool_lookup("grok"), "") << "nothing under the other service";
}

TEST_F(NarrationKeyringSession, AKeyFiledByAnotherProgramIsRead) {
  start_keyring();
  // Filed before the child starts, so the child meets a key that its own cache has never held.
  ASSERT_TRUE(keyring_test::secret_tool_store(home_, kService, "openai", kOpenAiKey));
  run_narration_child("ReadsTheFiledKeyOnlyWhenAsked");
}

TEST_F(NarrationKeyringSession, WithoutAKeyringNothingIsStoredAnywhere) {
  // No start_keyring here: the private bus activates no services, so nothing owns the secrets name
  // when the child asks.
  run_narration_child("RefusesWithoutAKeyring");
  EXPECT_TRUE(fs::is_empty(home_ / "data"));
}

// The platform's items, with a count of every keyring question.
class CountedItems final : public secret_items::SecretItems {
 public:
  Result<std::optional<age::WipedBytes>, secret_items::SecretItemFault> find(std::string_view account) override {
    // Counted before the call, so a search that fails or finds nothing counts as well. Stores and
    // removals are passed on uncounted.
    ++finds;
    return items.find(account);
  }
  Result<Ok, secret_items::SecretItemFault> store(std::string_view account, std::string_view label,
                                                  std::span<const unsigned char> data,
                                                  std::shared_ptr<const void> hold) override {
    return items.store(account, label, data, std::move(hold));
  }
  Result<Ok, secret_items::SecretItemFault> remove(std::string_view account, std::shared_ptr<const void> hold) override {
    return items.remove(account, std::move(hold));
  }
  DesktopSecretItems items{SecretItemsUser::Narration, std::chrono::seconds(30)};
  int finds = 0;
};

class NarrationKeysInKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so an ordinary run of the whole
    // executable does not touch the user's own keyring through these cases.
    if (!in_keyring_child()) GTEST_SKIP() << "run by the NarrationKeyringSession cases, on their private bus";
  }
  // Each call gives a new object with an empty cache over the same items_ and dir_, which is how a
  // test imitates another run of the app. The folder callbacks capture this, so the result must
  // not outlive the fixture.
  std::unique_ptr<narration::StoredVoiceSettings> store() {
    narration::SettingsFolder folder{[this]() -> Result<fs::path, std::string> { return dir_.path(); },
                                     [this]() -> Result<fs::path, std::string> { return dir_.path(); }};
    return std::make_unique<narration::StoredVoiceSettings>(items_, std::move(folder));
  }
  // Folds the three outcomes into one string for comparison: a failed read gives "error: " and its
  // text, a successful read without a key gives "none", and otherwise the key itself is returned.
  std::string key_of(narration::StoredVoiceSettings& keys, Provider provider) {
    auto key = keys.read_key(provider);
    if (!key) return "error: " + key.error().text();
    return *key ? std::string((*key)->view()) : "none";
  }
  std::shared_ptr<CountedItems> items_ = std::make_shared<CountedItems>();
  test::TempDir dir_;
};

TEST_F(NarrationKeysInKeyring, StoresReadsAndDeletesKeys) {
  auto holder = store();
  auto& keys = *holder;
  EXPECT_EQ(key_of(keys, Provider::Gemini), "none");
  EXPECT_EQ(key_of(keys, Provider::Gemini), "none");
  // Two reads of an absent key make two searches. Had the first "none" been cached, the count
  // would be 1 and a key filed later by another program would go unnoticed.
  EXPECT_EQ(items_->finds, 2) << "an absent key is never remembered";
  // The second store must replace this value in the cache too, since the read below is answered
  // without a search.
  ASSERT_TRUE(keys.store_key(Provider::Gemini, "replaced-before-it-was-read").ok());
  ASSERT_TRUE(keys.store_key(Provider::Gemini, kGeminiKey).ok());
  ASSERT_TRUE(keys.store_key(Provider::Grok, kGrokKey).ok());
  EXPECT_EQ(key_of(keys, Provider::Gemini), kGeminiKey);
  EXPECT_EQ(key_of(keys, Provider::Grok), kGrokKey);
  // Still 2 after reading both keys: storing filled the cache, so neither read reached the
  // keyring.
  EXPECT_EQ(items_->finds, 2) << "stored keys are read from the cache";
  EXPECT_EQ(*keys.cached_keys(), (std::vector<Provider>{Provider::Gemini, Provider::Grok}));

  ASSERT_TRUE(keys.delete_key(Provider::Gemini).ok());
  // Deleting is idempotent: a provider that never had a key gives success, not an error.
  ASSERT_TRUE(keys.delete_key(Provider::OpenAI).ok()) << "a provider without a key";
  EXPECT_EQ(*keys.cached_keys(), std::vector<Provider>{Provider::Grok});
  // The deletion has to clear both places: a leftover in the cache or in the keyring would show up
  // here as the old key.
  EXPECT_EQ(key_of(keys, Provider::Gemini), "none");
  // Another run finds what this one left.
  EXPECT_EQ(key_of(*store(), Provider::Grok), kGrokKey);
}

TEST_F(NarrationKeysInKeyring, ReadsTheFiledKeyOnlyWhenAsked) {
  auto holder = store();
  auto& keys = *holder;
  // Listing the cached keys reports only what is already in memory, so the filed key is absent and
  // the search count below stays 0.
  EXPECT_EQ(*keys.cached_keys(), std::vector<Provider>{});
  EXPECT_EQ(items_->finds, 0);
  // This is the one search of the test. It also caches the key it finds, so the listing and the
  // read that follow leave the count at 1.
  EXPECT_EQ(*keys.has_key(Provider::OpenAI), true);
  EXPECT_EQ(*keys.cached_keys(), std::vector<Provider>{Provider::OpenAI});
  EXPECT_EQ(key_of(keys, Provider::OpenAI), kOpenAiKey);
  EXPECT_EQ(items_->finds, 1);
}

TEST_F(NarrationKeysInKeyring, RefusesWithoutAKeyring) {
  auto holder = store();
  auto& keys = *holder;
  const std::string refusal = "Voice credentials require an unlocked keyring.";
  EXPECT_EQ(keys.store_key(Provider::Grok, kGrokKey).error().text(), refusal);
  // Asked after the failed store on purpose: if that store had left the key in the cache, this
  // could answer true instead of refusing.
  EXPECT_EQ(keys.has_key(Provider::Grok).error().text(), refusal);
  EXPECT_EQ(keys.delete_key(Provider::Grok).error().text(), refusal);
  EXPECT_EQ(*keys.cached_keys(), std::vector<Provider>{}) << "a failed store caches nothing";
  // Both settings folders point at dir_, so a key written to a file there in place of the keyring
  // would be caught.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace narration_keyring
}  // namespace velmar
