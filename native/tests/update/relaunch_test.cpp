/*
 * Checks the hand-over from an old process to its successor with real processes, files and
 * threads. A shell script stands in for the program and writes a marker file when it runs, so a
 * start shows as text in that file and a missing start as a wait that ends empty. The lock test
 * holds an instance lock, then lets it go from a second thread while the main one waits.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <chrono>
#include <thread>

#include "app/instance_lock.hpp"
#include "app/update/relaunch.hpp"
#include "update/update_fixtures.hpp"

extern char** environ;

namespace velmar::update {
namespace {

using namespace std::chrono_literals;

bool wait_for_text(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  // A limit of 500ms gives ten reads, at about 0 to 450ms. An absent file reads as empty, so it
  // counts as no text yet.
  for (auto waited = 0ms; waited < limit; waited += 50ms) {
    if (!test::read_all(path).empty()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class Relaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script writes its argument count and the value of the environment variable named by
    // kRelaunchMark, so "0 1" means no arguments and a mark of 1.
    test::write_all(exe_, "#!/bin/sh\necho \"$# $" + std::string(kRelaunchMark) + "\" > '" + marker_.string() + "'\n");
    std::filesystem::permissions(exe_, std::filesystem::perms(0755));
  }
  // Declared first because the two paths below are built from it.
  test::TempDir dir_;
  std::filesystem::path exe_ = dir_ / "velmar";
  std::filesystem::path marker_ = dir_ / "started";
};

TEST_F(Relaunch, WaitsForTheOldProcessThenStartsTheProgramWithoutArguments) {
  pid_t old_process;
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(posix_spawnp(&old_process, "sleep", nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(spawn_relaunch(old_process, exe_).ok());

  EXPECT_FALSE(wait_for_text(marker_, 500ms)) << "started while the old process still ran";
  kill(old_process, SIGKILL);
  // Reaping the killed child frees its pid; until then it would remain as a zombie.
  waitpid(old_process, nullptr, 0);
  ASSERT_TRUE(wait_for_text(marker_, 30000ms));
  // No arguments, and marked as a relaunch.
  EXPECT_EQ(test::read_all(marker_), "0 1\n");
}

TEST_F(Relaunch, NothingStartsWithoutAnInstalledUpdate) {
  StateRegistry states;
  restart_if_installed(states);  // no update state at all
  states.manage(std::make_shared<UpdateState>(Json::object(), exe_));
  restart_if_installed(states);  // nothing installed
  EXPECT_FALSE(wait_for_text(marker_, 500ms));
}

TEST(RelaunchedInstanceLock, WaitsForTheOldInstanceWithinItsWindow) {
  test::TempDir config;
  auto held = app::acquire_instance_lock(config.path());
  ASSERT_TRUE(held.ok());

  // Held throughout: the wait gives up once its window has passed.
  const auto start = std::chrono::steady_clock::now();
  auto refused = app::wait_for_instance_lock(config.path(), 300ms);
  EXPECT_FALSE(refused.ok());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  // Released during the wait: the relaunched instance gets it.
  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    held->reset();
  });
  auto got = app::wait_for_instance_lock(config.path(), 10'000ms);
  // The thread uses held by reference, and destroying a thread that is still joinable would end
  // the program.
  release.join();
  EXPECT_TRUE(got.ok()) << (got.ok() ? "" : got.error());
}

}  // namespace
}  // namespace velmar::update
