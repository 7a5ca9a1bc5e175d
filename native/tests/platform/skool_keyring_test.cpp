// The community session in a real gnome-keyring on a private bus: stored
// where secret-tool sees it, a session filed by another program read back,
// clearing, and no Secret Service.
#include <gtest/gtest.h>

#include <string>

#include "keyring_session.hpp"
#include "platform/desktop_secret_items.hpp"
#include "skool/session.hpp"

namespace velmar {
namespace skool_keyring {

namespace fs = std::filesystem;
using keyring_test::in_keyring_child;

const std::string kAccount(skool::kSessionAccount);
const skool::SkoolSession kSession{"tok-1", "cid", "u1", "Ada Lovelace", {{"theme", "dark"}}};
// The exact text kSession is saved as, compared byte for byte with what secret-tool reads, so
// field order and the list-of-pairs shape of extra both count. A change to either breaks sessions
// already filed in this form.
const std::string kStored =
    R"({"auth_token":"tok-1","client_id":"cid","user_id":"u1","user_name":"Ada Lovelace","extra":[["theme","dark"]]})";

class SkoolKeyringSession : public keyring_test::KeyringSession {
 protected:
  // The suite name is a plain string and has to match the SkoolSessionInKeyring fixture below.
  void run_skool_child(const std::string& name) { run_in_child(name, "SkoolSessionInKeyring"); }
};

// Each step runs in a process of its own, so the item must outlive the process that stored it, and
// the clearing process starts with nothing but the keyring to go on.
TEST_F(SkoolKeyringSession, AStoredSessionIsTheItemSecretToolSeesAndClearingRemovesIt) {
  start_keyring();
  run_skool_child("StoresTheSession");
  EXPECT_EQ(secret_tool_lookup(kAccount), kStored);
  run_skool_child("ClearsTheSession");
  EXPECT_EQ(secret_tool_lookup(kAccount), "");
}

TEST_F(SkoolKeyringSession, ASessionFiledByAnotherProgramIsRead) {
  start_keyring();
  ASSERT_TRUE(keyring_test::secret_tool_store(home_, "com.velmar.app", kAccount, kStored));
  run_skool_child("ReadsTheFiledSession");
}

// No start_keyring() here: that is what leaves the bus without a Secret Service.
TEST_F(SkoolKeyringSession, WithoutASecretServiceNothingIsStoredAnywhere) {
  run_skool_child("SaysThereIsNoKeyring");
  EXPECT_TRUE(fs::is_empty(home_ / "data"));
}

class SkoolSessionInKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the body from running, so a plain run of the test binary never stores
    // or clears anything through these cases.
    if (!in_keyring_child()) GTEST_SKIP() << "run by the SkoolKeyringSession cases, on their private bus";
  }
  skool::SessionStore store_{std::make_shared<DesktopSecretItems>(SecretItemsUser::Socials, std::chrono::seconds(30))};
};

TEST_F(SkoolSessionInKeyring, StoresTheSession) {
  EXPECT_EQ(store_.load_session(), std::nullopt);
  auto stored = store_.store_session(kSession);
  ASSERT_TRUE(stored.ok()) << stored.error().text();
  EXPECT_EQ(store_.load_session_from_storage(), kSession);
}

TEST_F(SkoolSessionInKeyring, ReadsTheFiledSession) {
  EXPECT_EQ(store_.load_session(), kSession);
}

TEST_F(SkoolSessionInKeyring, ClearsTheSession) {
  // Loading first matters: if store_ went on answering with the session it has just read, the
  // checks after the clear would show it.
  ASSERT_EQ(store_.load_session(), kSession);
  auto cleared = store_.clear_session();
  ASSERT_TRUE(cleared.ok()) << cleared.error().text();
  EXPECT_EQ(store_.load_session(), std::nullopt);
  EXPECT_EQ(store_.load_session_from_storage(), std::nullopt);
  EXPECT_TRUE(store_.clear_session().ok()) << "clearing again finds no item, which is success";
}

TEST_F(SkoolSessionInKeyring, SaysThereIsNoKeyring) {
  auto stored = store_.store_session(kSession);
  ASSERT_FALSE(stored.ok());
  // rfind(text, 0) == 0 is a prefix test; the full message is printed on failure.
  EXPECT_EQ(stored.error().text().rfind("Open Skool keyring entry failed: Social posting needs a keyring", 0), 0u)
      << stored.error().text();
  auto cleared = store_.clear_session();
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error().text().rfind("Open Skool keyring entry failed: ", 0), 0u) << cleared.error().text();
  // Loading without a keyring answers no session, while storing and clearing report the failure.
  EXPECT_EQ(store_.load_session(), std::nullopt);
}

}  // namespace skool_keyring
}  // namespace velmar
