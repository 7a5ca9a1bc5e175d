// The cloud session credential in a real gnome-keyring on a private bus:
// records filed by secret-tool as another program would (planted, damaged,
// of another environment, under another name) read through the credential store, the
// clear that removes only its own item, and the answers without a Secret
// Service, over a locked keyring and from a keyring that never answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cloud_session/credentials.hpp"
#include "cloud_session/session_credential.hpp"
#include "keyring_session.hpp"
#include "platform/desktop_secret_items.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using cloud_session::CredentialCache;
using cloud_session::CredentialStore;
using cloud_session::Environment;
using cloud_session::NativeSessionCredential;
using keyring_test::in_keyring_child;

const std::string kAccount(cloud_session::kCredentialAccount);
// Adjacent literals join into one line without spaces. The tests cut or edit copies of it and
// compare what is loaded byte for byte, so a change here must keep "production" and the token
// rt.planted-token that they look for.
const std::string kRecord =
    R"({"version":1,"environment":"production","userId":"0b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4",)"
    R"("installationId":"1c7a3d2f-4e5b-4c6d-9e7f-8091a2b3c4d5","issuer":"https://auth.example.com/",)"
    R"("subject":"user-42","refreshToken":"rt.planted-token","bindingSecret":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"})";

// The parent's half: it sets up the bus, runs one test of CloudCredentialsInKeyring in a child,
// and then looks at the keyring or the home directory from outside.
class CloudKeyringSession : public keyring_test::KeyringSession {
 protected:
  void run_cloud_child(const std::string& name) { run_in_child(name, "CloudCredentialsInKeyring"); }
};

TEST_F(CloudKeyringSession, RecordsFiledBySecretTool) {
  start_keyring();
  run_cloud_child("ReadsWhatSecretToolFiled");
}

TEST_F(CloudKeyringSession, ClearingRemovesOnlyTheCredentialItem) {
  start_keyring();
  run_cloud_child("ClearsItsOwnItem");
  // An empty string stands for a missing item. The child planted both items itself, so finding
  // "kept" under the staging account shows that the clear matched the account and not just the
  // service.
  EXPECT_EQ(secret_tool_lookup(kAccount), "");
  EXPECT_EQ(secret_tool_lookup("cloud-refresh-token-staging"), "kept");
}

TEST_F(CloudKeyringSession, WithoutASecretServiceTheKeyringErrorIsGivenAndNothingIsKept) {
  // No start_keyring() here, so the child finds a bus on which nothing offers the Secret Service.
  run_cloud_child("SaysThereIsNoKeyring");
  EXPECT_TRUE(fs::is_empty(home_ / "data"));
}

TEST_F(CloudKeyringSession, ALockedKeyringIsAnErrorNeverNoCredential) {
  start_keyring();
  // Run first because its last case leaves a readable credential behind. The second child then
  // meets an item that exists but is locked, and an answer of "none" would be plainly wrong.
  run_cloud_child("ReadsWhatSecretToolFiled");
  lock_login_collection();
  run_cloud_child("SaysTheKeyringIsLocked");
}

TEST_F(CloudKeyringSession, AKeyringThatNeverAnswersCostsAnErrorWithinTheLimit) {
  stall_secrets();
  run_cloud_child("GivesUpOnAKeyringThatNeverAnswers");
}

class CloudCredentialsInKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_keyring_child()) GTEST_SKIP() << "run by the CloudKeyringSession cases, on their private bus";
  }
  bool plant(std::string_view service, std::string_view account, std::string_view value) {
    return keyring_test::secret_tool_store(dir_.path(), service, account, value);
  }
  fs::path config() const { return dir_.path() / "com.velmar.app"; }
  std::string state() const { return velmar::test::read_file(config() / "cloud-session-state.json"); }

  // The order of these members matters: source_ takes its path from dir_, and store_ is built from
  // source_, secrets_ and cache_, so each must be declared before what uses it.
  velmar::test::TempDir dir_;
  DesktopSecretItems secrets_{SecretItemsUser::Cloud};
  CredentialCache cache_;
  // The path is captured by value, and the directory is made when the source is called, not when
  // the fixture is built.
  cloud::ConfigDirSource source_ = [dir = config()]() -> Result<fs::path, NativeError> {
    fs::create_directories(dir);
    return dir;
  };
  CredentialStore store_{source_, secrets_, cache_};
};

TEST_F(CloudCredentialsInKeyring, ReadsWhatSecretToolFiled) {
  struct Case {
    const char* name;
    std::string service;
    std::string account;
    std::string value;
    // Credential loads and decodes. Refused also loads, byte for byte, but decoding it fails with
    // CloudUnauthenticated. None means that the load succeeds and finds nothing, so a damaged
    // record is not mistaken for a missing one.
    enum { Credential, Refused, None } outcome;
  };
  std::string damaged = kRecord;
  // Cuts off the closing quote and brace with the last 18 characters of bindingSecret, which
  // leaves JSON that stops in the middle of a string.
  damaged.resize(damaged.size() - 20);
  // The None cases change either the service or the account and keep a valid record, so a match on
  // part of a name would show up as a credential: kAccount + "-old" is longer than the real
  // account, and "cloud-refresh-token-prod" is shorter. The staging record differs from kRecord in
  // its environment alone, as the 10 characters of "production" are replaced.
  const std::vector<Case> cases = {
      {"a damaged record", "com.velmar.app", kAccount, damaged, Case::Refused},
      {"a record behind a byte-order mark", "com.velmar.app", kAccount, "\xEF\xBB\xBF" + kRecord, Case::Refused},
      {"a record of another environment", "com.velmar.app", kAccount,
       std::string(kRecord).replace(kRecord.find("production"), 10, "staging"), Case::Refused},
      // secret-tool keeps at most 8192 bytes, so the over-long value is
      // in the store's own table (tests/cloud_session).
      {"the staging account", "com.velmar.app", "cloud-refresh-token-staging", kRecord, Case::None},
      {"a longer account name", "com.velmar.app", kAccount + "-old", kRecord, Case::None},
      {"an account name that stops short", "com.velmar.app", "cloud-refresh-token-prod", kRecord, Case::None},
      {"another service", "com.velmar.app.beta", kAccount, kRecord, Case::None},
      // Last, so that the item stays for the locked-keyring case.
      {"a planted record", "com.velmar.app", kAccount, kRecord, Case::Credential},
  };
  // c must stay a reference, because the last case is recognized below by its address in the
  // vector.
  for (const auto& c : cases) {
    ASSERT_TRUE(plant(c.service, c.account, c.value)) << c.name << ": secret-tool could not file the item";
    // Keeps a credential loaded for the previous case from answering for this one.
    cache_.unload();
    auto loaded = store_.load_refresh_token();
    if (c.outcome == Case::None) {
      ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().text();
      EXPECT_FALSE(*loaded) << c.name << " was taken for the credential";
    } else {
      ASSERT_TRUE(loaded.ok() && *loaded) << c.name << ": " << (loaded.ok() ? "none" : loaded.error().text());
      EXPECT_EQ((*loaded)->secret->view(), c.value) << c.name;
      auto decoded = NativeSessionCredential::decode((*loaded)->secret->view(), Environment::Production);
      EXPECT_EQ(decoded.ok(), c.outcome == Case::Credential) << c.name;
      if (decoded.ok()) EXPECT_EQ(decoded->refreshToken->view(), "rt.planted-token");
      else EXPECT_EQ(decoded.error().code, NativeError::Code::CloudUnauthenticated) << c.name;
    }
    // Each case's item is removed again, so the next sees only its own.
    if (&c != &cases.back()) {
      // The clear runs as a separate process and is waited for, so that the item is gone before
      // the next case plants its own.
      const pid_t pid = keyring_test::spawn({"secret-tool", "clear", "service", c.service, "account", c.account}, {},
                                            "/dev/null", "/dev/null");
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(velmar::test::wait_for_child(pid, std::chrono::seconds(30))) << c.name << ": secret-tool clear hung";
    }
  }
}

TEST_F(CloudCredentialsInKeyring, ClearsItsOwnItem) {
  ASSERT_TRUE(plant("com.velmar.app", kAccount, kRecord));
  ASSERT_TRUE(plant("com.velmar.app", "cloud-refresh-token-staging", "kept"));
  auto loaded = store_.load_refresh_token();
  ASSERT_TRUE(loaded.ok() && *loaded);
  ASSERT_TRUE(store_.clear_refresh_token().ok());
  // Only production moves: its epoch goes from 0 to 1 and it is marked revoked, while staging
  // keeps its first values.
  EXPECT_EQ(state(), R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":1,"revoked":true}})");
  // The second store shares the keyring and directory but starts with an empty cache, so it meets
  // the missing item without anything remembered from the first clear.
  CredentialCache fresh;
  CredentialStore again(source_, secrets_, fresh);
  ASSERT_TRUE(again.clear_refresh_token().ok()) << "clearing a missing item succeeds";
}

TEST_F(CloudCredentialsInKeyring, SaysThereIsNoKeyring) {
  auto loaded = store_.load_refresh_token();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().operation, "Open cloud keyring entry");
  EXPECT_NE(loaded.error().message.find("needs a keyring"), std::string::npos) << loaded.error().text();
  auto cleared = store_.clear_refresh_token();
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error().operation, "Clear cloud refresh token");
  // The clear wraps the error of its inner step: the operation names the clear, while the message
  // begins with the opening that failed.
  EXPECT_TRUE(cleared.error().message.starts_with("Open cloud refresh-token entry failed: Velmar Cloud needs a keyring"))
      << cleared.error().message;
  // The clear returned an error, yet the state file is the same as after a successful clear in
  // ClearsItsOwnItem. Revoking must therefore be written whether or not the item could be reached.
  EXPECT_EQ(state(), R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":1,"revoked":true}})")
      << "the tombstone does not wait for the keyring";
  // The token must not fall back to a plain file when there is no keyring.
  EXPECT_FALSE(fs::exists(config() / "cloud-credentials.json"));
}

// The unlock prompt cannot be shown on the test's bus, which is what a
// dismissed prompt answers too.
TEST_F(CloudCredentialsInKeyring, SaysTheKeyringIsLocked) {
  auto loaded = store_.load_refresh_token();
  ASSERT_FALSE(loaded.ok()) << "a locked item was reported as no credential";
  // The failing step is the read, not the opening as in SaysThereIsNoKeyring, because here a
  // Secret Service is present and it is the item that cannot be had.
  EXPECT_EQ(loaded.error().operation, "Read cloud keyring entry");
  EXPECT_EQ(loaded.error().message, "The keyring is locked");
}

TEST_F(CloudCredentialsInKeyring, GivesUpOnAKeyringThatNeverAnswers) {
  // Has its own short limit so that the test ends quickly. The message counts in whole seconds,
  // and the 300 ms must appear there as 1, not 0.
  DesktopSecretItems keyring(SecretItemsUser::Cloud, std::chrono::milliseconds(300));
  CredentialStore store(source_, keyring, cache_);
  auto loaded = store.load_refresh_token();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().operation, "Read cloud keyring entry");
  EXPECT_NE(loaded.error().message.find("did not answer within 1 seconds"), std::string::npos) << loaded.error().text();
}

}  // namespace
}  // namespace velmar
