#pragma once
// A private configuration directory for the cloud index, held open the way
// the commands hold it, and a holder of its lock in another process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/child_exit.hpp"
#include "support/temp_dir.hpp"
#include "support/unique_fd.hpp"

extern char** environ;

namespace velmar::test {

struct IndexDir {
  TempDir tmp;
  std::filesystem::path path = tmp / "config";
  UniqueFd fd;

  IndexDir() {
    std::filesystem::create_directory(path);
    ::chmod(path.c_str(), 0700);
    fd.reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  std::filesystem::path index() const { return path / "cloud-index.json"; }
  std::string read_index() const {
    std::ifstream in(index(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

inline mode_t mode_of(const std::filesystem::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// util-linux flock(1) holding an exclusive lock on `file` until released:
// it prints once the lock is held, then waits for its input to close.
class OutsideLockHolder {
 public:
  explicit OutsideLockHolder(const std::filesystem::path& file) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string target = file.string();
    const char* argv[] = {"flock", "-x", target.c_str(), "sh", "-c", "echo held; exec cat >/dev/null", nullptr};
    if (::posix_spawnp(&pid_, "flock", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      throw std::runtime_error("spawn flock");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    release_.reset(in[1]);
    UniqueFd said(out[0]);
    char buf[5] = {};
    // Bounded: the child is killed by wait_for_child if it never speaks.
    pollfd p{said.get(), POLLIN, 0};
    held_ = ::poll(&p, 1, 10000) == 1 && ::read(said.get(), buf, 4) == 4 && std::string(buf) == "held";
  }
  ~OutsideLockHolder() { release(); }
  bool held() const { return held_; }
  // Ends the holder; true once it has exited.
  bool release() {
    if (pid_ <= 0) return true;
    release_.reset();
    const bool ended = wait_for_child(pid_, std::chrono::milliseconds(10000)).has_value();
    pid_ = -1;
    return ended;
  }

 private:
  pid_t pid_ = -1;
  UniqueFd release_;
  bool held_ = false;
};

}  // namespace velmar::test
