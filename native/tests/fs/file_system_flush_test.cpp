// A file system's flush begun on its own thread: awaited, it answers once;
// a failure is the io_error of its step naming the folder; with no thread to
// be had, or while a test probes the steps, it is made at once as its step.
#include "fs/file_system_flush.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fs/fs_step.hpp"
#include "support/refused_threads.hpp"
#include "support/temp_dir.hpp"
#include "support/unique_fd.hpp"

namespace velmar {
namespace {

TEST(FileSystemFlush, AnswersOnceAsItsStepOnAThreadOrAtOnce) {
  struct Case {
    const char* name;
    bool thread_refused;
    int injected;  // by a probe of the steps; 0 for none
  };
  const Case cases[] = {{"on its own thread", false, 0},
                        {"no thread to be had", true, 0},
                        {"steps probed", false, 0},
                        {"a failed flush", false, EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    UniqueFd dir(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir);
    std::optional<testing::RefusedThreads> refused;
    if (c.thread_refused) refused.emplace(std::vector<std::string>{"file system flush"});
    std::vector<std::string> asked;
    const bool probed = c.injected != 0 || std::string_view(c.name) == "steps probed";
    if (probed)
      set_fs_step_hook([&](std::string_view step) {
        asked.emplace_back(step);
        return c.injected;
      });
    auto flush = FileSystemFlush::start(dir.get(), tmp.path(), "Flush the test folder");
    // Made at once, as its step, before start answers.
    if (probed) EXPECT_EQ(asked, std::vector<std::string>{"Flush the test folder"});
    set_fs_step_hook({});
    auto first = flush.wait();
    if (c.injected) {
      ASSERT_FALSE(first.ok());
      EXPECT_EQ(first.error().operation, "Flush the test folder");
      EXPECT_EQ(first.error().sys_errno, EIO);
      EXPECT_NE(first.error().text().find(tmp.path().string()), std::string::npos) << first.error().text();
    } else {
      EXPECT_TRUE(first.ok()) << first.error().text();
    }
    EXPECT_TRUE(flush.wait().ok());
    if (refused) EXPECT_EQ(refused->refused(), 1);
  }
  EXPECT_TRUE(FileSystemFlush().wait().ok());
}

}  // namespace
}  // namespace velmar
