/*
 * Starts the updated program by leaving the wait to a separate shell. restart_if_installed decides
 * from the update state whether to do so, and spawn_relaunch prepares the child's standard
 * streams, process group, environment and arguments. It returns once the shell is spawned, so a
 * later failure inside the shell is not reported here.
 */
#include "app/update/relaunch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/update/update_state.hpp"
#include "support/os_error.hpp"
#include "support/spawn_setup.hpp"

extern char** environ;

namespace velmar::update {
namespace {

// After `sh -c script`, the next arguments become $0 and $1, here the pid and the executable.
// `kill -0` sends no signal and only tests the pid. 300 rounds of 0.1 s give the 30 s limit, after
// which exec runs even if the pid still exists.
constexpr const char* kScript =
    "i=0; while kill -0 \"$0\" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; exec \"$1\"";

void report(const std::string& error) {
  std::fprintf(stderr, "Velmar: can't relaunch after the update: %s\n", error.c_str());
}

}  // namespace

Result<Ok, std::string> spawn_relaunch(pid_t pid, const std::filesystem::path& executable) {
  SpawnSetup setup;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  // The loop outlives this process; its own process group keeps it out of
  // signals sent to ours.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&setup.attr, 0);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kRelaunchMark) + "=1");
  // Pointers are taken only once `env` is complete, since a further push_back could move the
  // strings.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string pid_text = std::to_string(pid);
  std::string exe = executable.string();
  char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(kScript),
                  pid_text.data(), exe.data(), nullptr};
  pid_t child;
  const int rc = posix_spawn(&child, "/bin/sh", &setup.actions, &setup.attr, argv, envp.data());
  if (rc != 0) return fail(os_error_text(rc));
  return Ok{};
}

void restart_if_installed(StateRegistry& states) {
  auto state = states.try_get<UpdateState>();
  if (!state || !state->installed()) return;
  if (!state->executable()) return report(state->executable().error());
  if (auto spawned = spawn_relaunch(::getpid(), state->executable().value()); !spawned) report(spawned.error());
}

}  // namespace velmar::update
