// The locked-files secrets in a real gnome-keyring, started on a private bus
// with its files in a temporary folder; the refusal when there is no Secret
// Service or no session bus at all; and the bound on a Secret Service that
// never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "keyring_session.hpp"
#include "locked/locked_core.hpp"
#include "locked/secret_store_contract.hpp"
#include "age/x25519_identity.hpp"
#include "platform/chat_device_keychain.hpp"
#include "platform/secret_service_store.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using keyring_test::in_keyring_child;
using keyring_test::KeyringSession;
using locked::LockedSecret;

const std::string kIdentity = "AGE-SECRET-KEY-1ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ";
const std::string kPin = R"({"version":1,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","failures":7})";

TEST_F(KeyringSession, KeepsTheContractInGnomeKeyring) {
  start_keyring();
  run_in_child("KeepsTheContract");
}

TEST_F(KeyringSession, ItemsAreFiledByServiceAndAccountAndEncryptedAtRest) {
  start_keyring();
  run_in_child("StoresBothItems");
  EXPECT_EQ(secret_tool_lookup("locked-files-identity-v1"), kIdentity);
  EXPECT_EQ(secret_tool_lookup("locked-files-pin-v1"), kPin);
  // The keyring writes its files encrypted with the login password.
  const std::string on_disk = keyring_files();
  EXPECT_FALSE(on_disk.empty()) << "the keyring keeps its items on disk";
  EXPECT_EQ(on_disk.find("AGE-SECRET-KEY-1"), std::string::npos);
  EXPECT_EQ(on_disk.find("\"failures\":7"), std::string::npos);
}

TEST_F(KeyringSession, WithoutASecretServiceAnswersUnsupportedAndWritesNothing) {
  run_in_child("AnswersUnsupported");
  EXPECT_TRUE(fs::is_empty(home_ / "data"));
}

TEST_F(KeyringSession, ALockedKeyringIsAnErrorNeverNoItem) {
  start_keyring();
  run_in_child("StoresBothItems");
  lock_login_collection();
  run_in_child("RefusesALockedKeyring");
  run_in_child("LockedFilesSayTheKeyringIsLocked");
  // Unlocked again (the daemon restarted with the login password), the
  // keyring still holds the key it held before.
  restart_keyring();
  EXPECT_EQ(secret_tool_lookup("locked-files-identity-v1"), kIdentity);
}

TEST_F(KeyringSession, AKeyringThatNeverAnswersCostsAnErrorNotAThread) {
  stall_secrets();
  run_in_child("GivesUpOnAKeyringThatNeverAnswers");
  run_in_child("StopsWaitingWhenTheAppQuits");
}

// A chat device key made by one process is the one a new process reads,
// as a 150-byte item any program of the user can find.
TEST_F(KeyringSession, ChatDeviceKeyIsMadeOnceAndReadByANewProcess) {
  start_keyring();
  run_in_child("PreparesAChatDeviceKey");
  run_in_child("FindsTheSameChatDeviceKey");
  EXPECT_EQ(secret_tool_lookup("chat-device-v1-production-1b4e28ba-2fa1-411d-8c5a-1b2c3d4e5f60-"
                               "3d604adc-41c3-4a3f-ae7c-3d4e5f607182")
                .size(),
            150u);
}

TEST(SecretServiceStoreNoBus, WithoutASessionBusAnswersUnsupported) {
  test::TempDir dir;
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  SecretServiceStore store;
  test::check_store_without_keyring(store);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

class SecretServiceInKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_keyring_child()) GTEST_SKIP() << "run by the KeyringSession cases, on their private bus";
  }
  SecretServiceStore store_;
};

TEST_F(SecretServiceInKeyring, KeepsTheContract) { test::check_secret_store_contract(store_); }

TEST_F(SecretServiceInKeyring, StoresBothItems) {
  ASSERT_TRUE(store_.store(LockedSecret::Identity, kIdentity, locked::StoreMode::Replace).ok());
  ASSERT_TRUE(store_.store(LockedSecret::PinRecord, kPin, locked::StoreMode::Replace).ok());
}

trust::KeyScope chat_scope() {
  const trust::Uuid company = {0x1b, 0x4e, 0x28, 0xba, 0x2f, 0xa1, 0x41, 0x1d, 0x8c, 0x5a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60};
  const trust::Uuid user = {0x3d, 0x60, 0x4a, 0xdc, 0x41, 0xc3, 0x4a, 0x3f, 0xae, 0x7c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82};
  return *trust::KeyScope::make(trust::Environment::production, company, user);
}

TEST_F(SecretServiceInKeyring, PreparesAChatDeviceKey) {
  test::TempDir locks;
  fs::permissions(locks.path(), fs::perms::owner_all);
  const auto keys = local_device_keys(locks.path());
  ASSERT_FALSE(keys.load(chat_scope())->has_value());
  ASSERT_TRUE(keys.prepare(chat_scope()).ok());
}

TEST_F(SecretServiceInKeyring, FindsTheSameChatDeviceKey) {
  test::TempDir locks;
  fs::permissions(locks.path(), fs::perms::owner_all);
  const auto keys = local_device_keys(locks.path());
  auto loaded = keys.load(chat_scope());
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  auto prepared = keys.prepare(chat_scope());
  ASSERT_TRUE(prepared.ok());
  EXPECT_EQ(prepared->device(), (*loaded)->device());
  EXPECT_EQ(prepared->public_key(), (*loaded)->public_key());
}

TEST_F(SecretServiceInKeyring, AnswersUnsupported) { test::check_store_without_keyring(store_); }

// The unlock prompt cannot be shown on the test's bus, which is what a
// dismissed prompt answers too.
TEST_F(SecretServiceInKeyring, RefusesALockedKeyring) {
  auto load = store_.load(LockedSecret::Identity);
  ASSERT_FALSE(load.ok()) << "a locked item was reported as no item";
  EXPECT_NE(load.error().text().find("locked"), std::string::npos) << load.error().text();
}

// The locked-files status, setup and import over that locked keyring: each
// answers that the keyring is locked, and none stores a key.
TEST_F(SecretServiceInKeyring, LockedFilesSayTheKeyringIsLocked) {
  locked::LockedFilesCore core(std::make_shared<SecretServiceStore>());
  const auto says_locked = [](const auto& r, const char* what) {
    ASSERT_FALSE(r.ok()) << what << " went on over a locked keyring";
    EXPECT_NE(r.error().text().find("is locked"), std::string::npos) << what << ": " << r.error().text();
  };
  says_locked(core.status(), "status");
  says_locked(core.setup("123456"), "setup");
  says_locked(core.import_recovery_key(age::X25519Identity::generate().text().view(), "123456"), "import");
}

TEST_F(SecretServiceInKeyring, GivesUpOnAKeyringThatNeverAnswers) {
  SecretServiceStore store(std::chrono::milliseconds(300));
  const auto expect_no_answer = [](const NativeError& e) {
    EXPECT_EQ(e.code, NativeError::Code::IoError) << e.text();
    EXPECT_NE(e.text().find("did not answer"), std::string::npos) << e.text();
  };
  auto load = store.load(LockedSecret::Identity);
  ASSERT_FALSE(load.ok());
  expect_no_answer(load.error());
  auto put = store.store(LockedSecret::Identity, kIdentity, locked::StoreMode::CreateOnly);
  ASSERT_FALSE(put.ok());
  expect_no_answer(put.error());
  auto remove = store.remove(LockedSecret::PinRecord);
  ASSERT_FALSE(remove.ok());
  expect_no_answer(remove.error());
}

TEST_F(SecretServiceInKeyring, StopsWaitingWhenTheAppQuits) {
  DesktopCalls calls;
  SecretServiceStore store(SecretServiceStore::kAnswerLimit, calls);
  auto load = std::async(std::launch::async, [&] { return store.load(LockedSecret::Identity); });
  calls.cancel_all();
  ASSERT_EQ(load.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the quit did not end the lookup";
  auto answer = load.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().text().find("quitting"), std::string::npos) << answer.error().text();
}

}  // namespace
}  // namespace velmar
