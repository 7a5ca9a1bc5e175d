// Work beside the caller: results and failures arrive whoever did the work,
// and a busy or missing helper never makes the caller wait.
#include "fs/alongside.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmar {
namespace {

constexpr std::size_t kOffered = 1 << 20;  // large enough to be handed off

TEST(Alongside, GivesTheResultOrTheFailureWhoeverDidTheWork) {
  for (std::size_t bytes : {std::size_t{1}, kOffered}) {
    SCOPED_TRACE(bytes);
    Alongside<std::string> value(bytes, [] { return std::string("done"); });
    EXPECT_EQ(value.get(), "done");
    Alongside<int> failing(bytes, []() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
  }
}

// Every kept helper busy with work of its own until `release`.
class HeldHelpers {
 public:
  HeldHelpers() : started_(helper_count()) {
    for (auto& s : started_)
      holding_.push_back(std::make_unique<Alongside<int>>(kOffered, [&s, released = released_] {
        s.set_value();
        released.wait();
        return 1;
      }));
    for (auto& s : started_) s.get_future().wait();
  }
  ~HeldHelpers() {
    if (!released_now_) release();
  }
  void release() {
    released_now_ = true;
    release_.set_value();
    for (auto& h : holding_) EXPECT_EQ(h->get(), 1);
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::vector<std::promise<void>> started_;
  std::vector<std::unique_ptr<Alongside<int>>> holding_;
  bool released_now_ = false;
};

// Two saves at once can hold every helper: the next one's work must not
// queue behind them. Each helper is held until the end.
TEST(Alongside, WorkNoHelperHasStartedIsDoneByTheCaller) {
  HeldHelpers held;

  const auto caller = std::this_thread::get_id();
  Alongside<std::thread::id> next(kOffered, [] { return std::this_thread::get_id(); });
  EXPECT_EQ(next.get(), caller);

  held.release();
}

// Work the callers did themselves while every helper was busy stays queued
// until a helper gets to it; it must not turn the next work away.
TEST(Alongside, WorkTheCallersDidLeavesRoomForMore) {
  if (helper_count() == 0) GTEST_SKIP() << "no helpers on one processor";
  HeldHelpers held;

  for (int done_here = 0; done_here < 8; ++done_here) {
    Alongside<int> queued(kOffered, [] { return 2; });
    EXPECT_EQ(queued.get(), 2);
  }
  Alongside<int> next(kOffered, [] { return 3; });
  EXPECT_TRUE(next.started());
  EXPECT_EQ(next.get(), 3);

  held.release();
}

// A forked child has none of its parent's threads: it does its own work.
TEST(Alongside, AForkedChildDoesItsOwnWork) {
  Alongside<int> before(kOffered, [] { return 1; });
  ASSERT_EQ(before.get(), 1);
  pid_t child = ::fork();
  if (child == 0) {
    Alongside<int> in_child(kOffered, [] { return 7; });
    ::_exit(in_child.get() == 7 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace velmar
