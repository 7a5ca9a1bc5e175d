// The posting service's API key in a real gnome-keyring on a private bus:
// stored where secret-tool sees it, refused forms stored nowhere, a key
// filed by another program read back, clearing, and no Secret Service.
#include <gtest/gtest.h>

#include <string>

#include "keyring_session.hpp"
#include "platform/desktop_secret_items.hpp"
#include "socials/api_key.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace socials_keyring {

namespace fs = std::filesystem;
using keyring_test::in_keyring_child;

const std::string kAccount(socials::kApiKeyAccount);
const std::string kKey = "sk_00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class SocialsKeyringSession : public keyring_test::KeyringSession {
 protected:
  // The suite name must match the SocialsKeyInKeyring fixture, which holds the bodies these cases
  // run in the child.
  void run_socials_child(const std::string& name) { run_in_child(name, "SocialsKeyInKeyring"); }
};

TEST_F(SocialsKeyringSession, AStoredKeyIsTheItemSecretToolSees) {
  start_keyring();
  run_socials_child("StoresAKeyAndRefusesOtherForms");
  // The lookup runs between the two children, so it sees the key after the process that stored it
  // has ended, and the clearing process has to find it in the keyring.
  EXPECT_EQ(secret_tool_lookup(kAccount), kKey);
  run_socials_child("ClearsTheKey");
  EXPECT_EQ(secret_tool_lookup(kAccount), "");
}

TEST_F(SocialsKeyringSession, AKeyFiledByAnotherProgramIsRead) {
  start_keyring();
  ASSERT_TRUE(keyring_test::secret_tool_store(home_, "com.velmar.app", kAccount, kKey));
  run_socials_child("ReadsTheFiledKey");
}

TEST_F(SocialsKeyringSession, AValueFiledByAnotherProgramThatIsNotTextIsNoKey) {
  start_keyring();
  // The item exists and starts like a key, but the bytes after the prefix are not valid UTF-8.
  ASSERT_TRUE(keyring_test::secret_tool_store(home_, "com.velmar.app", kAccount, "sk_\xff\xfe\xc3\x28"));
  run_socials_child("FindsNoKey");
}

TEST_F(SocialsKeyringSession, WithoutASecretServiceNothingIsStoredAnywhere) {
  run_socials_child("SaysThereIsNoKeyring");
  EXPECT_TRUE(fs::is_empty(home_ / "data"));
}

class SocialsKeyInKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_keyring_child()) GTEST_SKIP() << "run by the SocialsKeyringSession cases, on their private bus";
  }
  // Builds a fresh store that has read nothing yet. Its callback captures this fixture to name the
  // folder for the plain file's removal, so the store must not outlive the test.
  socials::ApiKeyStore store() {
    return socials::ApiKeyStore(std::make_shared<DesktopSecretItems>(SecretItemsUser::Socials, std::chrono::seconds(30)),
                                socials::plain_file_removal([this]() -> Result<std::string, NativeError> {
                                  return dir_.path().string();
                                }));
  }
  test::TempDir dir_;
};

TEST_F(SocialsKeyInKeyring, StoresAKeyAndRefusesOtherForms) {
  auto keys = store();
  // A plain-text copy left beside the configuration is never read, and goes.
  velmar::test::write_file(dir_.path() / "socials-credentials.json", R"({"zernioApiKey":"sk_plain"})");
  // A valid key is "sk_" and 64 lowercase hex digits, 67 characters. The first bad form is cut to
  // 66, one digit short; the second has the full length but capitals in its first half.
  for (const std::string& bad : {kKey.substr(0, 66), std::string("sk_00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff")})
    EXPECT_FALSE(keys.set_api_key(bad).ok());
  EXPECT_EQ(keys.status(true).dump(), R"({"present":false,"lastFour":"","storage":"none"})");
  // The space and newline around the key are trimmed before it is checked and stored: the parent's
  // lookup expects exactly kKey.
  auto stored = keys.set_api_key(" " + kKey + "\n");
  ASSERT_TRUE(stored.ok()) << stored.error().text();
  EXPECT_EQ(stored->dump(), R"({"present":true,"lastFour":"eeff","storage":"keychain"})");
  EXPECT_FALSE(fs::exists(dir_.path() / "socials-credentials.json"));
}

TEST_F(SocialsKeyInKeyring, ReadsTheFiledKey) {
  auto keys = store();
  // The key is already in the keyring, yet status(false) answers that there is none: it does not
  // go and look. After require_api_key() has read the key, the same call reports it with its last
  // four characters.
  EXPECT_EQ(keys.status(false).dump(), R"({"present":false,"lastFour":"","storage":"none"})");
  auto key = keys.require_api_key();
  ASSERT_TRUE(key.ok()) << key.error().text();
  EXPECT_EQ(*key, kKey);
  EXPECT_EQ(keys.status(false).dump(), R"({"present":true,"lastFour":"eeff","storage":"keychain"})");
}

TEST_F(SocialsKeyInKeyring, FindsNoKey) {
  auto keys = store();
  // Asked with true, and still no key: an unreadable value counts as none, and the error below is
  // the one given when nothing is filed.
  EXPECT_EQ(keys.status(true).dump(), R"({"present":false,"lastFour":"","storage":"none"})");
  auto none = keys.require_api_key();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "Connect a Zernio API key in Settings ▸ Socials first.");
}

TEST_F(SocialsKeyInKeyring, ClearsTheKey) {
  auto keys = store();
  // Relies on the key left by the storing child. Reading it first means a copy still held after
  // the clear would make the last require_api_key() succeed.
  ASSERT_TRUE(keys.require_api_key().ok());
  ASSERT_TRUE(keys.clear_api_key().ok());
  auto none = keys.require_api_key();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "Connect a Zernio API key in Settings ▸ Socials first.");
}

TEST_F(SocialsKeyInKeyring, SaysThereIsNoKeyring) {
  auto keys = store();
  auto stored = keys.set_api_key(kKey);
  ASSERT_FALSE(stored.ok());
  // A missing keyring is named as the cause, so it can be told from a key of the wrong form.
  EXPECT_EQ(stored.error().text().rfind("Open Zernio keyring entry failed: Social posting needs a keyring", 0), 0u)
      << stored.error().text();
  EXPECT_FALSE(keys.require_api_key().ok());
}

}  // namespace socials_keyring
}  // namespace velmar
