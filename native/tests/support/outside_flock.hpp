#pragma once
// Another process holding a lock file with util-linux `flock`, as any other
// program of the user could.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/child_exit.hpp"

extern char** environ;

namespace velmar::test {

// `flock -x -o <lock> sh -c 'echo held; exec cat'`: holds the lock until its
// standard input closes, and says so once it holds it.
class OutsideHolder {
 public:
  explicit OutsideHolder(const std::filesystem::path& lock) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string path = lock.string();
    const char* argv[] = {"flock", "-x", "-o", path.c_str(), "sh", "-c", "echo held; exec cat", nullptr};
    if (posix_spawnp(&pid_, "flock", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~OutsideHolder() {
    release();
    if (stdout_ >= 0) ::close(stdout_);
  }
  // Until the holder says it holds the lock; false after 30 s.
  bool wait_held() {
    pollfd p{stdout_, POLLIN, 0};
    if (pid_ < 0 || ::poll(&p, 1, 30000) != 1) return false;
    char line[8] = {};
    return ::read(stdout_, line, sizeof line) >= 4 && std::string_view(line, 4) == "held";
  }
  // Closes its input; the lock goes with it. True when it ended within 30 s.
  bool release() {
    if (stdin_ >= 0) ::close(stdin_), stdin_ = -1;
    if (pid_ < 0) return true;
    const bool ended = wait_for_child(pid_, std::chrono::seconds(30)).has_value();
    pid_ = -1;
    return ended;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
};

}  // namespace velmar::test
