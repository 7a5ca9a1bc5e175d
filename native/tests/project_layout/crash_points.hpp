#pragma once
// Runs an operation in a child process that stops dead (_exit, no unwinding,
// no destructors) at its Nth file-system step, as a power cut or kill would
// leave it. Every mutating call of the durable-write paths goes through the
// fs_step seam, so one counter numbers the crash points of any operation.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fs/fs_step.hpp"


namespace velmar::project_layout::test {

struct CrashRun {
  bool crashed = false;
  std::vector<std::string> steps;  // the steps reached, the crashing one last
  std::string answer;              // what the body returned when it finished
};

inline constexpr int kCrashExit = 86;

// `body` answers "" for success or a description of its failure.
inline CrashRun run_with_crash_point(std::optional<std::size_t> crash_at, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, {}, "pipe failed"};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::size_t count = 0;
    set_fs_step_hook([&](std::string_view step) {
      std::string line = "step " + std::string(step) + "\n";
      (void)!::write(fds[1], line.data(), line.size());
      if (crash_at && ++count == *crash_at) ::_exit(kCrashExit);
      return 0;
    });
    std::string answer = "answer " + body();
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);

  CrashRun run;
  run.crashed = WIFEXITED(status) && WEXITSTATUS(status) == kCrashExit;
  std::size_t at = 0;
  while (at < out.size() && out.compare(at, 5, "step ") == 0) {
    std::size_t end = out.find('\n', at);
    run.steps.push_back(out.substr(at + 5, end - at - 5));
    at = end + 1;
  }
  if (out.compare(at, 7, "answer ") == 0) run.answer = out.substr(at + 7);
  else if (!run.crashed) run.answer = "the child ended without answering";
  return run;
}

// Stops `operation` at each of its steps in turn (1, 2, ... until a run
// finishes unstopped, which `finished` sees), every time on a fresh world
// from `make_world`, and hands each stopped world to `stopped` with the run.
// Answers the number of crash points covered.
template <class MakeWorld, class Operation, class Stopped, class Finished>
std::size_t for_each_crash_point(MakeWorld&& make_world, Operation&& operation, Stopped&& stopped,
                                 Finished&& finished) {
  for (std::size_t n = 1;; ++n) {
    auto world = make_world();
    CrashRun run = run_with_crash_point(n, operation(world));
    if (!run.crashed) {
      finished(world, run);
      return n - 1;
    }
    stopped(world, run, n);
  }
}

// Fails `operation` at each of its steps in turn with `error` (1, 2, ...
// until a run never reaches the failing step), in this process and every
// time on a fresh world from `make_world`, and hands each world to `failed`
// with the failed step's name and the operation's answer. Answers the number
// of steps failed.
template <class MakeWorld, class Operation, class Failed>
std::size_t for_each_failing_step(int error, MakeWorld&& make_world, Operation&& operation, Failed&& failed) {
  for (std::size_t n = 1;; ++n) {
    auto world = make_world();
    std::size_t count = 0;
    std::string failed_step;
    set_fs_step_hook([&](std::string_view step) {
      if (++count != n) return 0;
      failed_step = step;
      return error;
    });
    std::string answer = operation(world)();
    set_fs_step_hook({});
    if (failed_step.empty()) return n - 1;
    failed(world, failed_step, answer, n);
  }
}

}  // namespace velmar::project_layout::test
