#pragma once
// A private D-Bus session for keyring tests: a real gnome-keyring started
// on it with its files in a temporary folder (or a Secret Service that never
// answers), cases run in child processes on that bus (libsecret keeps the
// first session bus it used for good), and secret-tool's view of items.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_bus_service.hpp"
#include "support/child_exit.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace velmar::keyring_test {

namespace fs = std::filesystem;

// Runs argv with extra environment entries; stdin from `input`, stdout into `out`.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                   const fs::path& input, const fs::path& out) {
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

// Files an item as another program of the user would, through secret-tool
// on the current session bus (its input staged in `scratch`); true when
// secret-tool succeeded.
inline bool secret_tool_store(const fs::path& scratch, std::string_view service, std::string_view account,
                              std::string_view value) {
  test::write_file(scratch / "secret-tool-input", value);
  const pid_t pid = spawn({"secret-tool", "store", "--label=planted", "service", std::string(service), "account",
                           std::string(account)},
                          {}, scratch / "secret-tool-input", "/dev/null");
  fs::remove(scratch / "secret-tool-input");
  if (pid <= 0) return false;
  const auto status = test::wait_for_child(pid, std::chrono::seconds(30));
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

inline bool secrets_name_owned() {
  GDBusConnection* bus = test::own_session_connection();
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


// libsecret keeps the process-wide session bus for good once it has used
// it, so the store runs in a child process of this executable (the
// SecretServiceInKeyring cases), on the bus the parent case set up.
inline bool in_keyring_child() { return ::getenv("VELMAR_KEYRING_CHILD") != nullptr; }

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
    if (keyring_ > 0) stop_keyring();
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

  // Asks the daemon to end, and kills it when it has not within a bound.
  void stop_keyring() {
    ::kill(keyring_, SIGTERM);
    EXPECT_TRUE(test::wait_for_child(keyring_, std::chrono::seconds(30))) << "gnome-keyring ignored SIGTERM for 30 s";
    keyring_ = -1;
  }

  void restart_keyring() {
    ASSERT_GT(keyring_, 0);
    stop_keyring();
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

  // Runs <suite>.<name> in a child on this bus.
  void run_in_child(const std::string& name, const std::string& suite = "SecretServiceInKeyring") {
    const auto log = home_ / ("child-" + name + ".log");
    const pid_t pid = spawn({"/proc/self/exe", "--gtest_filter=" + suite + "." + name},
                            {"VELMAR_KEYRING_CHILD=1"}, "/dev/null", log);
    ASSERT_GT(pid, 0);
    const auto ended = test::wait_for_child(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << suite << "." << name << " was still running after 60 s:\n" << test::read_file(log);
    const int status = *ended;
    const std::string output = test::read_file(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  }

  // secret-tool's view of an item, as any other program of the user sees it.
  std::string secret_tool_lookup(std::string_view account, std::string_view service = "com.velmar.app") {
    const auto out = home_ / "lookup.txt";
    const pid_t pid = spawn({"secret-tool", "lookup", "service", std::string(service), "account", std::string(account)}, {},
                            "/dev/null", out);
    // A failed spawn is never waited on: waitpid(-1) would reap any child, the keyring daemon too.
    if (pid <= 0) {
      ADD_FAILURE() << "secret-tool did not start";
      return {};
    }
    EXPECT_TRUE(test::wait_for_child(pid, std::chrono::seconds(30))) << "secret-tool lookup was still running after 30 s";
    return test::read_file(out);
  }

  // Locks the login collection, as the desktop does when the screen locks.
  void lock_login_collection() {
    const auto out = home_ / "lock.txt";
    const pid_t pid = spawn({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                             "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                             "['/org/freedesktop/secrets/collection/login']"},
                            {}, "/dev/null", out);
    ASSERT_GT(pid, 0) << "gdbus did not start";
    const auto ended = test::wait_for_child(pid, std::chrono::seconds(30));
    ASSERT_TRUE(ended) << "locking the login collection took over 30 s";
    ASSERT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << test::read_file(out);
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

}  // namespace velmar::keyring_test
