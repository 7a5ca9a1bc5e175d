// Bounded desktop-service calls: an answer passes through, a call past its
// limit or cut off by the quit is cancelled and abandoned, and after the quit
// nothing new starts.
#include "platform/desktop_call.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "support/refused_threads.hpp"

namespace velmar {
namespace {

using namespace std::chrono_literals;

// Waits, with a bound, until `done` holds.
template <class Probe>
bool eventually(Probe done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(DesktopCalls, PassesTheAnswerThrough) {
  DesktopCalls calls;
  auto outcome = calls.run(10min, [](GCancellable*) { return 42; });
  EXPECT_EQ(outcome.end, DesktopCallEnd::Answered);
  EXPECT_EQ(outcome.value, 42);
}

TEST(DesktopCalls, ACallWithNoThreadToRunOnEndsAtOnceAndLeavesNothingBehind) {
  DesktopCalls calls;
  {
    testing::RefusedThreads refused({"desktop call"});
    std::atomic<bool> ran{false};
    auto outcome = calls.run(10min, [&](GCancellable*) { return ran = true; });
    EXPECT_EQ(outcome.end, DesktopCallEnd::NotStarted);
    EXPECT_FALSE(outcome.value);
    EXPECT_FALSE(ran.load());
  }
  // Nothing of it is left to cancel, and later calls run.
  EXPECT_EQ(calls.run(10min, [](GCancellable*) { return 7; }).value, 7);
}

TEST(DesktopCalls, AServiceThatNeverAnswersCostsOnlyTheLimit) {
  struct Case {
    const char* name;
    bool honours_cancel;  // a D-Bus call does; a prompt nobody dismisses may not
  };
  for (const Case c : {Case{"cancellable", true}, Case{"ignores cancellation", false}}) {
    SCOPED_TRACE(c.name);
    DesktopCalls calls;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto outcome = calls.run(50ms, [=](GCancellable* cancellable) {
      if (c.honours_cancel) {
        while (!g_cancellable_is_cancelled(cancellable)) std::this_thread::sleep_for(1ms);
      } else {
        released.wait();
      }
      *cancelled = g_cancellable_is_cancelled(cancellable);
      return 1;
    });
    EXPECT_EQ(outcome.end, DesktopCallEnd::TimedOut);
    EXPECT_FALSE(outcome.value);
    release->set_value();
    EXPECT_TRUE(eventually([&] { return cancelled->load(); })) << "the abandoned call was cancelled";
  }
}

TEST(DesktopCalls, TheQuitEndsAWaitAndRefusesLaterCalls) {
  DesktopCalls calls;
  auto started = std::make_shared<std::promise<void>>();
  auto waiting = std::async(std::launch::async, [&] {
    return calls.run(10min, [started](GCancellable* cancellable) {
      started->set_value();
      while (!g_cancellable_is_cancelled(cancellable)) std::this_thread::sleep_for(1ms);
      return 0;
    });
  });
  started->get_future().wait();
  calls.cancel_all();
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready) << "the quit did not end the wait";
  EXPECT_EQ(waiting.get().end, DesktopCallEnd::Quitting);

  bool ran = false;
  auto later = calls.run(10min, [&ran](GCancellable*) { return ran = true; });
  EXPECT_EQ(later.end, DesktopCallEnd::Quitting);
  EXPECT_FALSE(ran) << "nothing starts once the process quits";
}

}  // namespace
}  // namespace velmar
