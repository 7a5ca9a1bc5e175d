/*
 * Builds a child's environment, starts the child with piped standard streams in its own process
 * group, and ends or probes it. spawn gives the parent's pipe ends and the pid to an OwnedChild,
 * whose destructor kills the group and reaps the child unless the pid was moved away or forgotten.
 * probe_exit looks at a child without reaping it, so the owner's later kill and wait still refer
 * to the same process.
 */
#include "agents/child.hpp"
#include "support/spawn_setup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace velmar::agents {

namespace {

}  // namespace

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& set,
                                           const std::vector<std::string>& remove) {
  std::vector<std::string> out;
  // The name ends at the first '=', so "A=b=c" gives "A"; an entry without '=' is all name.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  auto drop = [&](const std::string& name) {
    out.erase(std::remove_if(out.begin(), out.end(), [&](const std::string& entry) { return name_of(entry) == name; }),
              out.end());
  };
  for (const auto& [name, value] : set) {
    // Dropping first keeps one entry for each name set; if `set` repeats a name, the last value
    // wins.
    drop(name);
    out.push_back(name + "=" + value);
  }
  // Removal runs last, so a name in both lists ends up absent.
  for (const auto& name : remove) drop(name);
  return out;
}

Result<OwnedChild, int> OwnedChild::spawn(const Launch& launch) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return fail(errno);
  // Each pair is owned at once, so a later failure closes the pipes already made.
  UniqueFd in_r(in[0]), in_w(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0) return fail(errno);
  UniqueFd out_r(out[0]), out_w(out[1]);
  if (::pipe2(err, O_CLOEXEC) != 0) return fail(errno);
  UniqueFd err_r(err[0]), err_w(err[1]);

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, in_r.get(), 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out_w.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err_w.get(), 2);
  if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, launch.cwd.c_str());
  // File actions run in the order added, so this must follow the dup2 calls that still need the
  // higher descriptors.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  setup.lead_new_group();

  std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
  for (const auto& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : launch.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn returns its error code instead of setting errno.
  if (int rc = ::posix_spawn(&pid, launch.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data()))
    return fail(rc);
  OwnedChild child;
  child.pid_ = pid;
  child.stdin_pipe = std::move(in_w);
  child.stdout_pipe = std::move(out_r);
  child.stderr_pipe = std::move(err_r);
  return child;
}

OwnedChild::OwnedChild(OwnedChild&& other) noexcept
    : stdin_pipe(std::move(other.stdin_pipe)),
      stdout_pipe(std::move(other.stdout_pipe)),
      stderr_pipe(std::move(other.stderr_pipe)),
      pid_(std::exchange(other.pid_, -1)) {}

void OwnedChild::kill_group() const {
  // With pid_ at -1 the call would signal process 1, and with 0 this process's own group, hence
  // the test.
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

OwnedChild::~OwnedChild() {
  if (pid_ <= 0) return;
  kill_group();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

Result<std::optional<bool>, int> probe_exit(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves an ended child as a zombie, which keeps its pid from being reused.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return fail(errno);
  // With WNOHANG a child that still runs also gives success, told apart only by the zero si_pid.
  if (info.si_pid == 0) return std::optional<bool>();
  return std::optional<bool>(info.si_code == CLD_EXITED && info.si_status == 0);
}

}  // namespace velmar::agents
