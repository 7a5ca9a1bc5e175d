// The process's entry: the command-line modes and `velmar --help` answer
// and end, opening no window.
#include "app/usage.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/run.hpp"
#include "support/temp_dir.hpp"

namespace velmar::app {
namespace {

struct Ended {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Runs the program's entry in a child without a display or session bus, so a
// window or a hand-over it tried would fail instead of printing the usage.
Ended run_child(std::vector<std::string> args, const std::vector<std::pair<const char*, std::string>>& env = {}) {
  int pipe_fds[2];
  int err_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  EXPECT_EQ(::pipe(err_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(err_fds[1], STDERR_FILENO);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    for (const auto& [name, value] : env) ::setenv(name, value.c_str(), 1);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int status = run(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
  }
  ::close(pipe_fds[1]);
  ::close(err_fds[1]);
  Ended ended;
  // Both answers are a line or two, far below a pipe's buffer.
  ended.out = read_all(pipe_fds[0]);
  ended.err = read_all(err_fds[0]);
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

// The publication-connection mode is asked second, before help, and takes
// the whole command line: anything beside its switch is refused.
TEST(Usage, ThePublicationModeTakesTheProcessAlone) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"velmar", "--prepare-publication-connection"}, 1,
       "The publishing setup command is not available in this build.\n"},
      {{"velmar", "--prepare-publication-connection", "x"}, 2,
       "The publishing setup command accepts no other arguments.\n"},
      {{"velmar", "--help", "--prepare-publication-connection"}, 2,
       "The publishing setup command accepts no other arguments.\n"},
  };
  for (const auto& c : cases) {
    const Ended ended = run_child(c.args);
    EXPECT_EQ(ended.status, c.status) << c.args.back();
    EXPECT_EQ(ended.err, c.err) << c.args.back();
    EXPECT_EQ(ended.out, "") << c.args.back();
  }
  // The automation mode looks only at its first argument and is asked first.
  const Ended stdio = run_child({"velmar", "--mcp-stdio", "--prepare-publication-connection"});
  EXPECT_EQ(stdio.status, 2);
  EXPECT_EQ(stdio.err, "Usage: Velmar --mcp-stdio --socket ABSOLUTE_PATH\n");
}

// Past the modes the windowed application is built; without a display it
// says so and ends with a failure. Its own run folder keeps the hand-over
// from reaching an instance of this machine's session.
TEST(Usage, WithoutADisplayTheWindowedApplicationSaysWhyItCannotStart) {
  // A forked child keeps a display its parent opened.
  if (gdk_display_get_default()) GTEST_SKIP() << "an earlier case of this process opened a display; ctest runs this suite alone";
  test::TempDir runtime;
  const Ended ended = run_child({"velmar"}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err, "Velmar: building the application failed: cannot open display (DISPLAY is not set)\n");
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
