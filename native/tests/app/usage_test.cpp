// `velmar --help` prints how to start it and ends, opening no window.
#include "app/usage.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/run.hpp"

namespace velmar::app {
namespace {

struct Ended {
  int status = -1;
  std::string out;
};

// Runs the program's entry in a child without a display or session bus, so a
// window or a hand-over it tried would fail instead of printing the usage.
Ended run_child(std::vector<std::string> args) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int status = run(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    ::_exit(status);
  }
  ::close(pipe_fds[1]);
  Ended ended;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) ended.out.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

TEST(Usage, HelpPrintsTheUsageAndEndsWithSuccess) {
  for (const char* flag : {"--help", "-h"}) {
    const Ended ended = run_child({"velmar", flag});
    EXPECT_EQ(ended.status, 0) << flag;
    EXPECT_EQ(ended.out.rfind("Usage: velmar [FILE...]\n", 0), 0u) << flag << ": " << ended.out;
    EXPECT_NE(ended.out.find("--mcp-stdio --socket ABSOLUTE_PATH"), std::string::npos) << flag;
  }
}

// The automation mode looks only at the first argument and is asked before
// anything else: its own usage error, on standard error, answers.
TEST(Usage, TheAutomationModeIsAskedBeforeHelp) {
  const Ended ended = run_child({"velmar", "--mcp-stdio", "--help"});
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.out, "");
}

TEST(Usage, OtherArgumentsAreNotAnswered) {
  EXPECT_EQ(answer_help({"velmar"}, stdout), std::nullopt);
  EXPECT_EQ(answer_help({"velmar", "/notes/--help.md", "--unknown-switch"}, stdout), std::nullopt);
  // The program's own name is not an argument.
  EXPECT_EQ(answer_help({"--help"}, stdout), std::nullopt);
}

}  // namespace
}  // namespace velmar::app
