// The last bound on quitting: a process whose teardown hangs still ends,
// with its status and a line saying why.
#include "app/quit_deadline.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/child_exit.hpp"

namespace velmar::app {
namespace {

TEST(QuitDeadline, EndsAHungTeardownWithItsStatus) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    arm_quit_deadline(std::chrono::milliseconds(100), 3);
    for (;;) ::pause();  // a teardown that never ends
  }
  ::close(pipe_fds[1]);
  const auto ended = test::wait_for_child(child, std::chrono::seconds(30));
  ASSERT_TRUE(ended) << "the process was still running 30 s after quitting";
  const int status = *ended;
  std::string said(512, '\0');
  said.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::read(pipe_fds[0], said.data(), said.size()))));
  ::close(pipe_fds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_NE(said.find("still running"), std::string::npos) << said;
}

}  // namespace
}  // namespace velmar::app
