// Chat device keys in a real gnome-keyring on a private bus: items another
// program filed under the scope's account are refused and left as they are,
// two processes preparing at once end with one identity, a process killed
// before its store leaves nothing behind, and a locked or absent keyring is
// an error, never "no key".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "keyring_session.hpp"
#include "platform/chat_device_keychain.hpp"
#include "support/child_exit.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using keyring_test::in_keyring_child;
using trust::KeyErrorKind;

// Ends with the environment, company and user of keyring_scope(). The two must agree: otherwise
// the parent would look up an item the children never touch, and the checks for an empty result
// would pass for nothing.
constexpr const char* kAccountName =
    "chat-device-v1-production-1b4e28ba-2fa1-411d-8c5a-1b2c3d4e5f60-3d604adc-41c3-4a3f-ae7c-3d4e5f607182";

// The UUID bytes stand in the order in which the account name prints them, so 1b 4e 28 ba becomes
// 1b4e28ba.
trust::KeyScope keyring_scope() {
  const trust::Uuid company = {0x1b, 0x4e, 0x28, 0xba, 0x2f, 0xa1, 0x41, 0x1d, 0x8c, 0x5a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60};
  const trust::Uuid user = {0x3d, 0x60, 0x4a, 0xdc, 0x41, 0xc3, 0x4a, 0x3f, 0xae, 0x7c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82};
  return *trust::KeyScope::make(trust::Environment::production, company, user);
}

// The children share the parent's lock directory, as two app processes
// share the configuration directory; the wait for the lock is long enough
// that a slow keyring never makes the loser give up.
trust::DeviceKeys shared_keys(LocalKeychainOptions options = {}) {
  // Only the bound is replaced. Whatever else the caller set, such as a before_store hook, is
  // kept.
  options.lock_wait.bound = std::chrono::seconds(30);
  // start_child sets this variable, so the function works only in a child started that way.
  return trust::DeviceKeys(std::make_shared<LocalKeychain>(::getenv("VELMAR_CHAT_LOCKS"), std::move(options)));
}

// The parent runs the keyring and inspects it from outside with secret-tool, while the key code
// itself runs in child processes. That lets a case race two of them, kill one, or find the keyring
// locked.
class ChatKeyring : public keyring_test::KeyringSession {
 protected:
  void SetUp() override {
    KeyringSession::SetUp();
    fs::create_directories(locks_);
    // Sets the mode to 0700 outright, whatever the umask left at creation.
    fs::permissions(locks_, fs::perms::owner_all);
  }
  // ChatKeysInKeyring.<name> in a child on this bus, its log in `log`.
  pid_t start_child(const std::string& name, const fs::path& log, const fs::path& out = "/dev/null") {
    // Runs this same test binary again, narrowed to one test by the filter. It does not wait: the
    // caller gets the pid and must collect the child.
    return keyring_test::spawn({"/proc/self/exe", "--gtest_filter=ChatKeysInKeyring." + name},
                               {"VELMAR_KEYRING_CHILD=1", "VELMAR_CHAT_LOCKS=" + locks_.string(),
                                "VELMAR_CHAT_KEY_OUT=" + out.string()},
                               "/dev/null", log);
  }
  // For children that should succeed: waits up to 60 s and shows the child's log if anything goes
  // wrong.
  void run_child(const std::string& name) {
    const fs::path log = home_ / (name + ".log");
    const pid_t pid = start_child(name, log);
    ASSERT_GT(pid, 0);
    const auto ended = test::wait_for_child(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << name << " still running after 60 s:\n" << test::read_file(log);
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << test::read_file(log);
    // A zero exit is not enough, because googletest also exits with 0 when the filter matches
    // nothing or the test was skipped. This line appears only if the one test really ran and
    // passed.
    EXPECT_NE(test::read_file(log).find("[  PASSED  ] 1 test."), std::string::npos) << test::read_file(log);
  }
  // Waits for secret-tool to finish, so the item is gone before the next case plants its own.
  void clear_item() {
    const pid_t pid =
        keyring_test::spawn({"secret-tool", "clear", "service", "com.velmar.app", "account", kAccountName}, {},
                            "/dev/null", "/dev/null");
    ASSERT_TRUE(test::wait_for_child(pid, std::chrono::seconds(30))) << "secret-tool clear hung";
  }
  // Built from the base class's home_, which is initialised before this member.
  fs::path locks_ = home_ / "locks";
};

TEST_F(ChatKeyring, RefusesItemsAnotherProgramFiledAndLeavesThemAsTheyAre) {
  start_keyring();
  struct Case {
    const char* why;
    std::string value;
  };
  // A stored key is 150 bytes. The cases miss that by one on either side, then have the right
  // length without the tag, then the right tag (4 + 146 = 150) with filler behind it.
  const Case cases[] = {
      {"149 bytes", std::string(149, 'k')},
      {"151 bytes", std::string(151, 'k')},
      {"150 bytes under another tag", std::string(150, 'k')},
      {"150 bytes with the tag but not its version and scope", "VLDK" + std::string(146, 'x')},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(keyring_test::secret_tool_store(home_, "com.velmar.app", kAccountName, c.value)) << c.why;
    run_child("RefusesThePlantedItem");
    // Compares the whole value, so a rewrite of the same length would be noticed too.
    EXPECT_EQ(secret_tool_lookup(kAccountName), c.value) << c.why << ": the planted item was replaced";
    clear_item();
  }
}

TEST_F(ChatKeyring, TwoProcessesPreparingAtOnceKeepOneIdentity) {
  start_keyring();
  const fs::path first = home_ / "first.key", second = home_ / "second.key";
  // Both are started before either is waited for, so that they can meet at the lock. Each has its
  // own log and output file.
  const pid_t a = start_child("PreparesAndWritesItsKey", home_ / "a.log", first);
  const pid_t b = start_child("PreparesAndWritesItsKey", home_ / "b.log", second);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  for (const auto& [pid, log] : {std::pair{a, home_ / "a.log"}, {b, home_ / "b.log"}}) {
    const auto ended = test::wait_for_child(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << "a preparing process still running after 60 s:\n" << test::read_file(log);
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << test::read_file(log);
  }
  // 64 hex digits are a 32-byte public key. The size is checked first because two empty files
  // would also compare equal.
  ASSERT_EQ(test::read_file(first).size(), 64u) << test::read_file(home_ / "a.log");
  EXPECT_EQ(test::read_file(first), test::read_file(second)) << "two identities for one scope";
  // The keyring holds a full key as well, so the shared identity was stored and not just handed
  // out.
  EXPECT_EQ(secret_tool_lookup(kAccountName).size(), 150u);
}

TEST_F(ChatKeyring, AProcessKilledBeforeItsStoreLeavesNothingBehind) {
  start_keyring();
  const fs::path log = home_ / "killed.log";
  const pid_t pid = start_child("DiesBeforeTheStore", log);
  ASSERT_GT(pid, 0);
  const auto ended = test::wait_for_child(pid, std::chrono::seconds(60));
  ASSERT_TRUE(ended) << "the dying process still running after 60 s:\n" << test::read_file(log);
  // The child must have died by the signal. If it had reached the store, its FAIL would end it
  // with an ordinary exit code instead.
  ASSERT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL) << test::read_file(log);
  EXPECT_EQ(secret_tool_lookup(kAccountName), "") << "a half-made item was left";
  // Its lock died with it: the next process makes the identity.
  run_child("FindsNothingThenPrepares");
  // FindsNothingThenPrepares first insists on an empty load, so this key was made after the kill
  // and not by the killed process.
  EXPECT_EQ(secret_tool_lookup(kAccountName).size(), 150u);
}

TEST_F(ChatKeyring, ALockedKeyringIsAnAccessErrorAndNoKeyringIsUnsupported) {
  // Must run before start_keyring, while no keyring answers on the bus.
  run_child("AnswersUnsupported");
  start_keyring();
  run_child("FindsNothingThenPrepares");
  // Read before locking, to compare with what is there once the keyring can be read again.
  const std::string stored = secret_tool_lookup(kAccountName);
  lock_login_collection();
  run_child("RefusesALockedKeyring");
  // The locked keyring cannot be read from here either, so it is restarted before the comparison.
  restart_keyring();
  EXPECT_EQ(secret_tool_lookup(kAccountName), stored) << "the locked keyring's key was replaced";
}

// Only production keys are kept: a staging scope is refused before the
// keyring is asked, so nothing lands under the account name it would share.
TEST_F(ChatKeyring, AStagingScopeIsRefusedAndStoresNothing) {
  start_keyring();
  run_child("RefusesAStagingScope");
  // The lookup uses the production account name, the one place where a staging key for the same
  // company and user could be mistaken for a production key.
  EXPECT_EQ(secret_tool_lookup(kAccountName), "") << "a staging key was stored";
}

// The children: run only by the ChatKeyring cases, on their private bus.
class ChatKeysInKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // In an ordinary run of the binary these tests would act on the user's own session, so they
    // are skipped unless the parent has marked the process as its child.
    if (!in_keyring_child()) GTEST_SKIP() << "run by the ChatKeyring cases, on their private bus";
  }
};

// A template over the answer, because load and prepare return different result types. A failed
// ASSERT leaves only this helper, so the caller goes on to its next check.
void expect_error(const auto& answer, KeyErrorKind kind, const char* what) {
  ASSERT_FALSE(answer.ok()) << what;
  EXPECT_EQ(answer.error().kind, kind) << what;
}

TEST_F(ChatKeysInKeyring, RefusesThePlantedItem) {
  const auto keys = shared_keys();
  expect_error(keys.load(keyring_scope()), KeyErrorKind::Invalid, "load");
  // prepare is tried as well as load: it may create a key only where none exists, and an
  // unreadable item does not count as none.
  expect_error(keys.prepare(keyring_scope()), KeyErrorKind::Invalid, "prepare");
}

TEST_F(ChatKeysInKeyring, PreparesAndWritesItsKey) {
  auto prepared = shared_keys().prepare(keyring_scope());
  ASSERT_TRUE(prepared.ok()) << static_cast<int>(prepared.error().kind);
  std::string hex;
  // High half first: the byte 0x3d becomes "3d". The parent compares the two files as text.
  for (std::uint8_t b : prepared->public_key()) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  test::write_file(::getenv("VELMAR_CHAT_KEY_OUT"), hex);
}

TEST_F(ChatKeysInKeyring, DiesBeforeTheStore) {
  LocalKeychainOptions options;
  // SIGKILL cannot be caught, so no destructor or exit handler gets to release the lock or tidy
  // up.
  options.before_store = [] { ::kill(::getpid(), SIGKILL); };
  (void)shared_keys(std::move(options)).prepare(keyring_scope());
  // Reached only if the hook did not run. The failure then reaches the parent as a normal exit.
  FAIL() << "the store was reached";
}

TEST_F(ChatKeysInKeyring, FindsNothingThenPrepares) {
  const auto keys = shared_keys();
  auto loaded = keys.load(keyring_scope());
  ASSERT_TRUE(loaded.ok());
  // A successful answer without a value is how "no key yet" looks. An error here would mean that
  // the keyring could not be asked.
  ASSERT_FALSE(loaded->has_value());
  ASSERT_TRUE(keys.prepare(keyring_scope()).ok());
}

TEST_F(ChatKeysInKeyring, RefusesALockedKeyring) {
  const auto keys = shared_keys();
  // Access, not an empty answer: taking a locked keyring for an empty one would lead to a second
  // identity.
  expect_error(keys.load(keyring_scope()), KeyErrorKind::Access, "load");
  expect_error(keys.prepare(keyring_scope()), KeyErrorKind::Access, "prepare");
}

TEST_F(ChatKeysInKeyring, RefusesAStagingScope) {
  const auto production = keyring_scope();
  // Same company and user as the production scope, so the environment alone causes the refusal.
  const auto staging =
      *trust::KeyScope::make(trust::Environment::staging, production.company(), production.user());
  const auto keys = shared_keys();
  expect_error(keys.load(staging), KeyErrorKind::Invalid, "load");
  expect_error(keys.prepare(staging), KeyErrorKind::Invalid, "prepare");
}

// Without a keyring service both calls must report it, so that a caller can tell this from a
// locked keyring and from a missing key.
TEST_F(ChatKeysInKeyring, AnswersUnsupported) {
  const auto keys = shared_keys();
  expect_error(keys.load(keyring_scope()), KeyErrorKind::Unsupported, "load");
  expect_error(keys.prepare(keyring_scope()), KeyErrorKind::Unsupported, "prepare");
}

}  // namespace
}  // namespace velmar
