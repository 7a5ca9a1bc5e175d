// Starting a thread never ends the process: a refused start is an io_error
// naming the task, and a body that throws is reported under the task's name.
#include "support/start_thread.hpp"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <future>
#include <stdexcept>

#include "support/refused_threads.hpp"
#include "support/runtime.hpp"

namespace velmar {
namespace {

TEST(StartThread, ARefusedStartIsAnErrorNamingTheTask) {
  // With no names given, the hook refuses every start until this object leaves scope.
  testing::RefusedThreads refused;
  std::atomic<bool> ran{false};
  auto started = start_thread("search worker", [&] { ran = true; });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, NativeError::Code::IoError);
  EXPECT_EQ(started.error().operation, "Start search worker");
  // The hook's own return value must come through as the system error.
  EXPECT_EQ(started.error().sys_errno, EAGAIN);
  EXPECT_FALSE(start_detached("search worker", [&] { ran = true; }));
  JoinedThreads group;
  EXPECT_FALSE(group.start("search worker", [&] { ran = true; }));
  EXPECT_FALSE(ran.load());
  // One refusal for each of the three ways to start a thread: a retry after EAGAIN would push the
  // count above 3.
  EXPECT_EQ(refused.refused(), 3);
}

TEST(StartThread, OnlyTheNamedStartsAreRefused) {
  testing::RefusedThreads refused({"deadline watcher"});
  std::atomic<int> ran{0};
  {
    // The group must end before ran is read, since the count of 1 relies on the accepted worker
    // having finished.
    JoinedThreads group;
    EXPECT_TRUE(group.start("search worker", [&] { ++ran; }));
    EXPECT_FALSE(group.start("deadline watcher", [&] { ++ran; }));
  }
  EXPECT_EQ(ran.load(), 1);
}

TEST(StartThread, AnExceptionEscapingTheBodyIsReportedNotFatal) {
  struct Case {
    const char* name;
    void (*body)();
    const char* report;
  };
  const Case cases[] = {
      {"standard", [] { throw std::runtime_error("disk gone"); },
       "Velmar: uncaught failure in walk helper: disk gone\n"},
      {"anything", [] { throw 7; }, "Velmar: uncaught failure in walk helper\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    auto started = start_thread("walk helper", c.body);
    ASSERT_TRUE(started);
    // The report is written on the started thread, so joining first ensures that it is complete
    // before the captured text is read.
    started->join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
  }
}

TEST(StartThread, AHandlerThatThrowsLeavesItsTaskWorkerServing) {
  Runtime runtime(1, 1);
  ::testing::internal::CaptureStderr();
  boost::asio::post(runtime.tasks(), [] { throw std::runtime_error("bad handler"); });
  std::promise<void> served;
  // This handler is queued behind the throwing one; its promise is fulfilled only if handlers
  // still run after that exception.
  boost::asio::post(runtime.tasks(), [&] { served.set_value(); });
  // The time limit turns a worker that died into a test failure instead of an endless wait.
  ASSERT_EQ(served.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Velmar: uncaught failure in task worker: bad handler\n");
}

}  // namespace
}  // namespace velmar
