// The threads a walk shares its work with: every job runs once whoever takes
// it, a job's failure reaches the walk, a small walk keeps its work, and the
// threads are kept from one walk to the next instead of started again.
#include "fs/helper_threads.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmar {
namespace {

std::size_t threads_of_this_process() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// One walk's worth of jobs, each counting itself; some wait a little so that
// helpers are called.
void walk(std::size_t jobs, std::vector<std::atomic<int>>& runs) {
  HelperThreads helpers(walk_helper_count(), 8);
  for (std::size_t i = 0; i < jobs; ++i)
    helpers.run(4, [&runs, i] {
      if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      runs[i].fetch_add(1);
    });
  helpers.wait();
}

TEST(HelperThreads, EveryJobRunsOnceInWalksOneAfterAnotherAndSideBySide) {
  constexpr std::size_t kJobs = 300;
  std::vector<std::atomic<int>> first(kJobs), second(kJobs);
  walk(kJobs, first);  // the kept threads exist from here on
  const std::size_t kept = threads_of_this_process();
  for (int round = 0; round < 20; ++round) {
    std::vector<std::atomic<int>> a(kJobs), b(kJobs);
    std::thread other([&] { walk(kJobs, b); });
    walk(kJobs, a);
    other.join();
    for (std::size_t i = 0; i < kJobs; ++i) {
      ASSERT_EQ(a[i].load(), 1) << "round " << round << " job " << i;
      ASSERT_EQ(b[i].load(), 1) << "round " << round << " job " << i;
    }
  }
  // Side by side, the second walk may have called threads the first had
  // taken: at most one walk's more, and none more for each walk after.
  EXPECT_LE(threads_of_this_process(), kept + walk_helper_count());
}

TEST(HelperThreads, AJobsFailureReachesTheWalkAndTheRestStillRun) {
  std::atomic<int> ran{0};
  HelperThreads helpers(walk_helper_count(), 0);
  for (int i = 0; i < 100; ++i)
    helpers.run(1, [&ran, i] {
      ran.fetch_add(1);
      if (i == 50) throw std::runtime_error("disk gone");
    });
  EXPECT_THROW(helpers.wait(), std::runtime_error);
  EXPECT_EQ(ran.load(), 100);
  helpers.run(1, [&ran] { ran.fetch_add(1); });
  EXPECT_NO_THROW(helpers.wait());
  EXPECT_EQ(ran.load(), 101);
}

TEST(HelperThreads, ASmallWalkKeepsItsWork) {
  const auto caller = std::this_thread::get_id();
  HelperThreads helpers(walk_helper_count(), 100);
  bool all_here = true;
  for (int i = 0; i < 25; ++i) helpers.run(4, [&] { all_here = all_here && std::this_thread::get_id() == caller; });
  helpers.wait();
  EXPECT_TRUE(all_here);
}

// A forked child has none of its parent's threads: it does its own work.
TEST(HelperThreads, AForkedChildWalksAlone) {
  std::vector<std::atomic<int>> before(50);
  walk(50, before);
  pid_t child = ::fork();
  if (child == 0) {
    std::vector<std::atomic<int>> runs(200);
    walk(200, runs);
    for (auto& r : runs)
      if (r.load() != 1) ::_exit(1);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace velmar
