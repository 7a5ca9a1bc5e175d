// The credential store against other processes on the same configuration
// folder: a lock held by `flock` gives the busy answer at the end of the
// store's wait (on a clock the test moves, so the wait costs no real
// time), and two processes clearing at once run one after the other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "cloud_session/credentials.hpp"
#include "config_source.hpp"
#include "memory_secrets.hpp"
#include "support/child_exit.hpp"
#include "support/outside_flock.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace velmar::cloud_session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using velmar::test::OutsideHolder;

fs::path config_in(const fs::path& dir) { return dir / "com.velmar.app"; }

TEST(CredentialLockProcesses, ALockHeldElsewhereAnswersBusyWhenTheWaitEnds) {
  velmar::test::TempDir dir;
  fs::create_directories(config_in(dir.path()));
  OutsideHolder holder(config_in(dir.path()) / "cloud-credentials.lock");
  ASSERT_TRUE(holder.wait_held()) << "flock never took the lock";

  auto clock = std::make_shared<ManualClock>();
  test::MemorySecrets keyring;
  keyring.items[std::string(kCredentialAccount)] = "stored";
  CredentialCache cache;
  CredentialStore store(test::config_source(config_in(dir.path())), keyring, cache, LockWait{clock, 10min, 5ms});
  auto clearing = std::async(std::launch::async, [&] { return store.clear_refresh_token(); });
  // Waiting, and still waiting a moment before the end of its wait.
  ASSERT_TRUE(clock->wait_parked(1));
  clock->advance(10min - 1ms);
  ASSERT_TRUE(clock->wait_parked(2));
  EXPECT_EQ(clearing.wait_for(0s), std::future_status::timeout);
  clock->advance(1ms);
  ASSERT_EQ(clearing.wait_for(30s), std::future_status::ready) << "the wait did not end at its bound";
  auto answer = clearing.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().code, NativeError::Code::Busy);
  EXPECT_EQ(answer.error().operation, "Cloud credentials");
  EXPECT_TRUE(keyring.items.contains(std::string(kCredentialAccount))) << "nothing was cleared without the lock";
  EXPECT_FALSE(fs::exists(config_in(dir.path()) / "cloud-session-state.json"));
  EXPECT_TRUE(cache.is_revoked()) << "this process never uses the old secret again";

  // Released, the next clear goes through.
  ASSERT_TRUE(holder.release());
  ASSERT_TRUE(store.clear_refresh_token().ok());
}

// The child's half: one clear of the folder named in the environment.
TEST(CredentialLockChild, ClearsOnce) {
  const char* dir = std::getenv("VELMAR_CREDENTIAL_CHILD_DIR");
  if (!dir) GTEST_SKIP() << "run by TwoProcessesClearingAdvanceTheEpochByTwo";
  test::MemorySecrets keyring;
  CredentialCache cache;
  CredentialStore store(test::config_source(dir), keyring, cache, LockWait{steady_wait_clock(), 60s, 5ms});
  auto cleared = store.clear_refresh_token();
  ASSERT_TRUE(cleared.ok()) << cleared.error().text();
}

pid_t spawn_clearing_child(const fs::path& config, const fs::path& log) {
  std::vector<std::string> env_text{"VELMAR_CREDENTIAL_CHILD_DIR=" + config.string()};
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"/proc/self/exe", "--gtest_filter=CredentialLockChild.ClearsOnce", nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, const_cast<char**>(argv), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(CredentialLockProcesses, TwoProcessesClearingAdvanceTheEpochByTwo) {
  velmar::test::TempDir dir;
  const auto config = config_in(dir.path());
  fs::create_directories(config);
  velmar::test::write_file(config / "cloud-session-state.json",
                           R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":7,"revoked":false}})");
  // Both children start while the lock is held elsewhere, so both are
  // waiting for it when it is let go and start their clears together.
  OutsideHolder holder(config / "cloud-credentials.lock");
  ASSERT_TRUE(holder.wait_held());
  const pid_t a = spawn_clearing_child(config, dir.path() / "a.log");
  const pid_t b = spawn_clearing_child(config, dir.path() / "b.log");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_TRUE(holder.release());
  for (auto [pid, log] : {std::pair{a, "a.log"}, std::pair{b, "b.log"}}) {
    const auto status = velmar::test::wait_for_child(pid, 60s);
    ASSERT_TRUE(status) << "a clearing child still ran after 60 s";
    const std::string output = velmar::test::read_file(dir.path() / log);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  }
  EXPECT_EQ(velmar::test::read_file(config / "cloud-session-state.json"),
            R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":9,"revoked":true}})");
}

}  // namespace
}  // namespace velmar::cloud_session
