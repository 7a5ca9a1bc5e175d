#pragma once
// Runs an outside program as a child process with a bound and gives its
// standard output: the independent peers tests compare the system with.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_exit.hpp"

extern char** environ;

namespace velmar::test {

struct ChildRun {
  bool started = false;  // the program was found and run
  int exit_code = -1;    // -1 when it did not exit by itself
  std::string out;
};

// Runs `args` (the first looked up on PATH) in `cwd` when one is given; a
// program that outlives a minute is killed by `timeout`, so that even one
// that keeps its output open cannot hang the test.
inline ChildRun run_bounded(std::vector<std::string> args, const std::filesystem::path& cwd = {}) {
  args.insert(args.begin(), {"timeout", "-s", "KILL", "60"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ChildRun run;
  char buf[65536];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (spawned != 0) return run;
  const auto status = wait_for_child(pid, std::chrono::seconds(90));
  if (status && WIFEXITED(*status)) run.exit_code = WEXITSTATUS(*status);
  // `timeout` answers 126 and 127 itself when the program cannot be run.
  run.started = run.exit_code != 126 && run.exit_code != 127;
  return run;
}

}  // namespace velmar::test
