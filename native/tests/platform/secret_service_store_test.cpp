// The locked-files secrets in a real gnome-keyring, started on a private bus
// with its files in a temporary folder; the refusal when there is no Secret
// Service or no session bus at all; and the bound on a Secret Service that
// never answers.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "fake_bus_service.hpp"
#include "locked/locked_core.hpp"
#include "locked/secret_store_contract.hpp"
#include "age/x25519_identity.hpp"
#include "platform/chat_device_keychain.hpp"
#include "platform/secret_service_store.hpp"
#include "support/child_exit.hpp"
#include "support/file_bytes.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace velmar {
namespace {

namespace fs = std::filesystem;
using locked::LockedSecret;

// Runs argv with extra environment entries; stdin from `input`, stdout into `out`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& input,
            const fs::path& out) {
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);  // earlier entries win
  std::vector<char*> env, args;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool secrets_name_owned() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusConnection* bus = address ? g_dbus_connection_new_for_address_sync(
                                       address,
                                       GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                       nullptr, nullptr, nullptr)
                                 : nullptr;
  g_free(address);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return owned;
}

const std::string kIdentity = "AGE-SECRET-KEY-1ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ";
const std::string kPin = R"({"version":1,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","failures":7})";

// libsecret keeps the process-wide session bus for good once it has used
// it, so the store runs in a child process of this executable (the
// SecretServiceInKeyring cases), on the bus the parent case set up.
bool in_keyring_child() { return ::getenv("VELMAR_KEYRING_CHILD") != nullptr; }

// A private bus without service activation: the keyring is there only once
// a case starts it.
class KeyringSession : public ::testing::Test {
 protected:
  void SetUp() override {
    g_test_dbus_up(bus_);
    fs::create_directories(home_ / "data");
    fs::create_directories(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all);
  }
  void TearDown() override {
    if (stalled_) {
      release_->set_value();
      stalled_.reset();
    }
    if (keyring_ > 0) {
      ::kill(keyring_, SIGTERM);
      ::waitpid(keyring_, nullptr, 0);
    }
    g_test_dbus_down(bus_);
  }
  ~KeyringSession() override { g_object_unref(bus_); }

  // gnome-keyring with an unlocked login keyring, its files under home_.
  void start_keyring() {
    test::write_file(home_ / "password", "keyring-password");
    keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                     {"HOME=" + home_.string(), "XDG_DATA_HOME=" + (home_ / "data").string(),
                      "XDG_RUNTIME_DIR=" + (home_ / "run").string()},
                     home_ / "password", "/dev/null");
    ASSERT_GT(keyring_, 0) << "gnome-keyring-daemon did not start";
    // Bounded wait for the daemon to claim its name.
    for (int i = 0; i < 1200 && !secrets_name_owned(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(secrets_name_owned()) << "gnome-keyring never claimed org.freedesktop.secrets";
  }

  void restart_keyring() {
    ASSERT_GT(keyring_, 0);
    ::kill(keyring_, SIGTERM);
    ::waitpid(keyring_, nullptr, 0);
    keyring_ = -1;
    // Bounded wait for the name to be released before the next daemon claims it.
    for (int i = 0; i < 1200 && secrets_name_owned(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    start_keyring();
  }

  // A Secret Service that takes every call and never answers one, as a
  // hung keyring or an unlock prompt nobody sees would.
  void stall_secrets() {
    std::shared_future<void> released = release_->get_future().share();
    stalled_ = std::make_unique<test::FakeBusService>(
        "org.freedesktop.secrets", "/org/freedesktop/secrets",
        R"(<node><interface name="org.freedesktop.Secret.Service">
             <method name="OpenSession"><arg type="s" direction="in"/><arg type="v" direction="in"/>
               <arg type="v" direction="out"/><arg type="o" direction="out"/></method>
             <method name="SearchItems"><arg type="a{ss}" direction="in"/>
               <arg type="ao" direction="out"/><arg type="ao" direction="out"/></method>
           </interface></node>)",
        [released](const std::string&, GVariant*, GError** error) -> GVariant* {
          released.wait();
          g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "released");
          return nullptr;
        });
    ASSERT_TRUE(stalled_->running());
  }

  // Runs SecretServiceInKeyring.<name> in a child on this bus.
  void run_in_child(const std::string& name) {
    const auto log = home_ / ("child-" + name + ".log");
    const pid_t pid = spawn({"/proc/self/exe", "--gtest_filter=SecretServiceInKeyring." + name},
                            {"VELMAR_KEYRING_CHILD=1"}, "/dev/null", log);
    ASSERT_GT(pid, 0);
    const auto ended = test::wait_for_child(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << "SecretServiceInKeyring." << name << " was still running after 60 s:\n" << test::read_file(log);
    const int status = *ended;
    const std::string output = test::read_file(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  }

  // secret-tool's view of an item, as any other program of the user sees it.
  std::string secret_tool_lookup(std::string_view account) {
    const auto out = home_ / "lookup.txt";
    const pid_t pid = spawn({"secret-tool", "lookup", "service", "com.velmar.app", "account", std::string(account)}, {},
                            "/dev/null", out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return test::read_file(out);
  }

  // Every byte the keyring daemon keeps on disk.
  std::string keyring_files() {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(home_ / "data"))
      if (entry.is_regular_file()) all += test::read_file(entry.path());
    return all;
  }

  GTestDBus* bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  std::shared_ptr<std::promise<void>> release_ = std::make_shared<std::promise<void>>();
  std::unique_ptr<test::FakeBusService> stalled_;
  test::TempDir home_dir_;
  fs::path home_ = home_dir_.path();
  pid_t keyring_ = -1;
};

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
  const auto out = home_ / "lock.txt";
  int status = 0;
  ::waitpid(spawn({"timeout", "30", "gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                   "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                   "['/org/freedesktop/secrets/collection/login']"},
                  {}, "/dev/null", out),
            &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::read_file(out);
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
