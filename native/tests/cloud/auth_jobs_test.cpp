// Account jobs: the sign-out cleanup queue (joining, superseding, the waiter
// permits, the fixed failures) and bounded waits that end with the signed-in
// lifetime, each driven on a real io_context.
#include "cloud/auth_jobs.hpp"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "cloud/auth_provider.hpp"
#include "run_task.hpp"

namespace velmar::cloud::auth_jobs {
namespace {

namespace asio = boost::asio;
using Outcome = Result<Ok, NativeError>;

// A flag the test raises and tasks wait for.
struct Gate {
  // Starts out false, and nothing here sets it back, so an opened gate stays open and later
  // waiters pass at once.
  std::shared_ptr<WatchChannel<bool>> channel = WatchChannel<bool>::make();
  void open() { channel->publish(true); }
  // Reads the flag together with its version and then waits for a change from that version, so
  // that an open() between the read and the wait is noticed. The loop reads again after each
  // wake-up and returns only once the value is true.
  asio::awaitable<void> passed() const {
    for (;;) {
      auto seen = channel->read();
      if (seen.value) co_return;
      co_await channel->changed(seen.version);
    }
  }
};

// Cleanup work that says when it starts, then waits for `release`.
struct Recorded {
  // Opened by the work itself. Waiting for it proves that the job is running and no longer just
  // queued.
  Gate started;
  Gate release;
  // Counts the runs of all work made by this object, so a test can tell a joined job (1) from one
  // that was run again (2) or never started (0).
  std::atomic<int> runs{0};
  // Read only after `release` has opened, so a test that wants a failure must set it before that.
  Outcome answer = Ok{};
  // The returned work refers to this object by pointer, so the Recorded must outlive every run of
  // it. It can be called several times; all the copies share the gates, the counter and the
  // answer.
  CleanupWork work() {
    return [this]() -> asio::awaitable<Outcome> {
      runs.fetch_add(1);
      started.open();
      co_await release.passed();
      co_return answer;
    };
  }
};

// Turns a result into one string, so that success and each error can be compared in the same way.
std::string json_of(const Result<Ok, NativeError>& r) { return r ? "ok" : r.error().to_json().dump(); }

// Compared as raw text with dump() in the cleanup tests, so its spacing and key order matter
// there. The failure test parses it first and does not depend on either.
const std::string kSupersededJson = R"({"code":"busy","operation":"Account cleanup superseded by a newer sign-out"})";

// An error passes through two steps: failure_of reduces it to a Failure, and native turns that
// into a fixed text. Details of the original are lost on the way: the offline message and the path
// /x do not reach the output, and busy and invalid both end as Unavailable.
TEST(AccountJobFailures, EachFailureHasItsFixedError) {
  struct Row {
    NativeError work_error;
    Failure failure;
    const char* json;
  };
  NativeError offline{NativeError::Code::CloudOffline};
  offline.message = "the service's own words";
  const Row rows[] = {
      {auth_verifier::unavailable(), Failure::Denied,
       R"({"code":"cloud_unauthenticated","message":"Velmar could not verify this account. Sign in again."})"},
      {offline, Failure::Offline,
       R"({"code":"cloud_offline","message":"Velmar could not connect to its account service."})"},
      {NativeError::io_message("Write", "/x", "disk full"), Failure::Storage,
       R"({"code":"io_error","message":"Velmar could not update its account credentials.","operation":"Update account credentials","path":null})"},
      {NativeError::busy("Other"), Failure::Unavailable,
       R"({"code":"cloud_unauthenticated","message":"Account verification is unavailable. Try again later."})"},
      {NativeError::invalid("x"), Failure::Unavailable,
       R"({"code":"cloud_unauthenticated","message":"Account verification is unavailable. Try again later."})"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(failure_of(row.work_error), row.failure) << row.json;
    EXPECT_EQ(native(row.failure).to_json(), nlohmann::json::parse(row.json));
  }
  // Stands outside the table because no work error in it maps to Superseded; the queue itself
  // reports that one.
  EXPECT_EQ(native(Failure::Superseded).to_json(), nlohmann::json::parse(kSupersededJson));
}

TEST(AccountJobsCleanup, SameGenerationWhileRunningJoinsTheOneRun) {
  auto got = test::run_task<std::pair<std::string, std::string>>([]() -> asio::awaitable<std::pair<std::string, std::string>> {
    // The jobs use the executor of this coroutine, so the cleanup work and the test take turns on
    // the loop that run_task drives.
    AccountJobs jobs(co_await asio::this_coro::executor);
    Recorded first, second;
    auto a = jobs.cleanup(1, first.work());
    // Without this wait the second call might meet a job that is still pending. With `release`
    // shut the first run cannot finish either, so the second call surely falls within it.
    co_await first.started.passed();
    auto b = jobs.cleanup(1, second.work());
    first.release.open();
    auto ra = co_await std::move(a.value()).result();
    auto rb = co_await std::move(b.value()).result();
    EXPECT_EQ(first.runs.load(), 1);
    // The joining call's own work is dropped, and its waiter gets the answer of the first run.
    EXPECT_EQ(second.runs.load(), 0);
    co_return std::pair{json_of(ra), json_of(rb)};
  }, std::chrono::seconds(20));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, "ok");
  EXPECT_EQ(got->second, "ok");
}

// Three runs and is held open, four waits behind it, and five then takes the place of four. Only
// one job can be pending, and the newest generation wins; a running job is not interrupted.
TEST(AccountJobsCleanup, NewerGenerationReplacesThePendingOneAndOlderIsRefused) {
  auto got = test::run_task<bool>([]() -> asio::awaitable<bool> {
    AccountJobs jobs(co_await asio::this_coro::executor);
    Recorded three, four, five, stale;
    auto r3 = jobs.cleanup(3, three.work());
    co_await three.started.passed();
    auto r4 = jobs.cleanup(4, four.work());
    auto r4b = jobs.cleanup(4, four.work());  // joins the pending one
    auto r5 = jobs.cleanup(5, five.work());
    // Generation 4 is older than the pending 5, so the refusal comes from the call itself and no
    // handle is made. The earlier waiters for 4 already have handles and hear the same error
    // through those.
    auto old = jobs.cleanup(4, stale.work());
    EXPECT_FALSE(old.ok());
    if (!old.ok()) {
      EXPECT_EQ(old.error().to_json(), nlohmann::json::parse(kSupersededJson));
    }
    // The superseded waiters hear at once, while three still runs.
    EXPECT_EQ(json_of(co_await std::move(r4.value()).result()), kSupersededJson);
    EXPECT_EQ(json_of(co_await std::move(r4b.value()).result()), kSupersededJson);
    // Five is still only pending here, because three has not been released.
    EXPECT_EQ(five.runs.load(), 0);
    three.release.open();
    five.release.open();
    EXPECT_EQ(json_of(co_await std::move(r3.value()).result()), "ok");
    EXPECT_EQ(json_of(co_await std::move(r5.value()).result()), "ok");
    // Four had two waiters, yet its work never started: being replaced while pending discards it.
    EXPECT_EQ(four.runs.load(), 0);
    EXPECT_EQ(five.runs.load(), 1);
    EXPECT_EQ(stale.runs.load(), 0);
    co_return true;
  }, std::chrono::seconds(20));
  EXPECT_TRUE(got);
}

TEST(AccountJobsCleanup, FinishedJobIsNotJoinedAndFailuresReachEveryWaiter) {
  auto got = test::run_task<bool>([]() -> asio::awaitable<bool> {
    AccountJobs jobs(co_await asio::this_coro::executor);
    Recorded done;
    // Opened beforehand, so the work runs through without stopping and the result can be awaited
    // in the same expression.
    done.release.open();
    EXPECT_EQ(json_of(co_await std::move(jobs.cleanup(1, done.work()).value()).result()), "ok");
    // The same generation again after it published: a new run.
    Recorded again;
    NativeError offline{NativeError::Code::CloudOffline};
    // This text must not appear in the answer; the waiters get the fixed offline message.
    offline.message = "raw";
    again.answer = fail(offline);
    auto a = jobs.cleanup(1, again.work());
    co_await again.started.passed();
    // Both calls pass work from the same Recorded, so the join shows only in the run count of 1
    // further down.
    auto b = jobs.cleanup(1, again.work());
    again.release.open();
    const std::string offline_json =
        R"({"code":"cloud_offline","message":"Velmar could not connect to its account service."})";
    EXPECT_EQ(json_of(co_await std::move(a.value()).result()), offline_json);
    EXPECT_EQ(json_of(co_await std::move(b.value()).result()), offline_json);
    EXPECT_EQ(again.runs.load(), 1);
    co_return true;
  }, std::chrono::seconds(20));
  EXPECT_TRUE(got);
}

TEST(AccountJobsCleanup, WithAllWaiterPermitsTakenTheCallerIsBusyButTheJobRuns) {
  auto got = test::run_task<bool>([]() -> asio::awaitable<bool> {
    AccountJobs jobs(co_await asio::this_coro::executor);
    Recorded first;
    // Keeps the joined handles alive, as each of them holds a waiter permit for as long as it
    // exists.
    std::vector<AccountJob<Ok>> held;
    auto a = jobs.cleanup(1, first.work());
    co_await first.started.passed();
    // Starts at 1 because `a` already holds a permit; the loop takes the remaining kWaiterPermits
    // - 1.
    for (std::size_t i = 1; i < kWaiterPermits; ++i) held.push_back(std::move(jobs.cleanup(1, first.work()).value()));
    EXPECT_EQ(jobs.free_waiter_permits(), 0u);
    Recorded newer;
    // No handle will exist for this job, so it has to be able to finish without further help from
    // the test.
    newer.release.open();
    // Lack of a permit refuses the waiter, not the work. A sign-out must be cleaned up even if
    // nobody can wait for it, so the caller gets busy while generation 2 stays queued.
    auto refused = jobs.cleanup(2, newer.work());
    EXPECT_FALSE(refused.ok());
    if (!refused.ok()) {
      EXPECT_EQ(refused.error().to_json(), (nlohmann::json{{"code", "busy"}, {"operation", "Account requests"}}));
    }
    first.release.open();
    EXPECT_EQ(json_of(co_await std::move(a.value()).result()), "ok");
    // The permit of `a` came back when its result was taken; dropping the handles returns the
    // others, even though nobody awaited them.
    held.clear();
    EXPECT_EQ(jobs.free_waiter_permits(), kWaiterPermits);
    co_await newer.started.passed();  // queued all the same, and run
    EXPECT_EQ(newer.runs.load(), 1);
    co_return true;
  }, std::chrono::seconds(20));
  EXPECT_TRUE(got);
}

TEST(AccountJobsCleanup, CleanupThatThrowsIsUnavailableAndTheWorkerGoesOn) {
  auto got = test::run_task<std::pair<std::string, std::string>>([]() -> asio::awaitable<std::pair<std::string, std::string>> {
    AccountJobs jobs(co_await asio::this_coro::executor);
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception then comes out when the work is awaited; without it, the plain call would throw.
    CleanupWork throws = []() -> asio::awaitable<Outcome> {
      throw std::runtime_error("keyring went away");
      co_return Ok{};
    };
    auto first = co_await std::move(jobs.cleanup(1, std::move(throws)).value()).result();
    Recorded next;
    next.release.open();
    // A second job that succeeds shows that the exception did not end the loop that runs the
    // queue.
    auto second = co_await std::move(jobs.cleanup(2, next.work()).value()).result();
    co_return std::pair{json_of(first), json_of(second)};
  }, std::chrono::seconds(20));
  ASSERT_TRUE(got);
  // An internal failure, not a refused account: nothing says to sign in again.
  EXPECT_EQ(got->first, auth_verifier::unavailable().to_json().dump());
  EXPECT_EQ(got->second, "ok");
}

TEST(AccountJobWaiting, ChannelClosedWithoutResultIsUnavailable) {
  auto got = test::run_task<std::string>([]() -> asio::awaitable<std::string> {
    AccountJobs jobs(co_await asio::this_coro::executor);
    // Held by pointer so that the test can destroy it while the handle is still waiting, as
    // happens when a job goes away without publishing.
    auto completion = std::make_unique<Completion<Ok>>();
    auto handle = jobs.waiter(completion->channel());
    auto executor = co_await asio::this_coro::executor;
    // asio::post does not run the handler inline, so the completion is still there when the call
    // returns. Capturing by reference works because the coroutine's frame, with `completion` in
    // it, stays alive during the wait.
    asio::post(executor, [&] { completion.reset(); });
    co_return json_of(co_await std::move(handle.value()).result());
  }, std::chrono::seconds(20));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, auth_verifier::unavailable().to_json().dump());
}

TEST(AccountJobWaiting, HandleBoundByALifetimeEndsWithItAndGivesItsPermitBack) {
  auto got = test::run_task<std::string>([]() -> asio::awaitable<std::string> {
    AccountJobs jobs(co_await asio::this_coro::executor);
    Completion<Ok> never;  // a job that is still running
    auto lifetime = std::make_shared<AuthLifetime>();
    auto handle = jobs.waiter(never.channel());
    // Nothing is ever published on this channel, so the end of the lifetime is the one thing that
    // can finish the wait.
    handle->bound_by(lifetime);
    EXPECT_EQ(jobs.free_waiter_permits(), kWaiterPermits - 1);
    asio::steady_timer end(co_await asio::this_coro::executor, std::chrono::milliseconds(2));
    end.async_wait([lifetime](boost::system::error_code) { lifetime->invalidate(); });
    auto r = co_await std::move(handle.value()).wait();
    // The abandoned wait hands its permit back once it has stopped.
    for (int i = 0; i < 2000 && jobs.free_waiter_permits() != kWaiterPermits; ++i) {
      // At most 2000 ticks of 1 ms or more: if the permit never returns, the loop gives up and the
      // check below fails, instead of the test hanging.
      asio::steady_timer tick(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
      co_await tick.async_wait(asio::use_awaitable);
    }
    EXPECT_EQ(jobs.free_waiter_permits(), kWaiterPermits);
    co_return json_of(r);
  }, std::chrono::seconds(20));
  ASSERT_TRUE(got);
  // Denied, not unavailable: the end of the signed-in lifetime is reported differently from a
  // channel that closed without a result.
  EXPECT_EQ(*got, auth_verifier::denied().to_json().dump());
}

// --- bounded waits ---

using IntResult = Result<int, NativeError>;

// Raises `started` once its body really runs; an asio awaitable does nothing until it is awaited.
// Both flags are plain pointers and must outlive the operation.
asio::awaitable<IntResult> value_after(std::chrono::milliseconds wait, int value, std::atomic<bool>* started = nullptr,
                                       std::atomic<bool>* stopped = nullptr) {
  if (started) started->store(true);
  asio::steady_timer timer(co_await asio::this_coro::executor, wait);
  // as_tuple delivers a cancelled wait as an error code instead of an exception, which is how
  // `stopped` gets set. The value is returned even then, so it is up to the caller to discard it.
  auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  if (ec && stopped) stopped->store(true);
  co_return value;
}

std::string json_of(const IntResult& r) { return r ? std::to_string(*r) : r.error().to_json().dump(); }
const std::string kDenied = auth_verifier::denied().to_json().dump();

TEST(Cancellable, EndedLifetimeRefusesUnstartedAndLiveOneGivesTheValue) {
  auto got = test::run_task<bool>([]() -> asio::awaitable<bool> {
    auto ended = std::make_shared<AuthLifetime>();
    ended->invalidate();
    std::atomic<bool> started{false};
    // The lifetime is checked before the operation is awaited. Even with a wait of zero, the flag
    // would have been raised had the body been entered.
    EXPECT_EQ(json_of(co_await auth_provider::cancellable<int>(ended, value_after({}, 1, &started))), kDenied);
    EXPECT_FALSE(started.load());
    auto live = std::make_shared<AuthLifetime>();
    EXPECT_EQ(json_of(co_await auth_provider::cancellable<int>(live, value_after(std::chrono::milliseconds(20), 7))), "7");
    co_return true;
  }, std::chrono::seconds(20));
  EXPECT_TRUE(got);
}

TEST(Cancellable, ValueMadeAsTheLifetimeEndsIsDiscarded) {
  auto got = test::run_task<std::string>([]() -> asio::awaitable<std::string> {
    auto lifetime = std::make_shared<AuthLifetime>();
    // The lifetime is a parameter, not a capture, so the coroutine frame holds its own reference.
    // The operation ends the lifetime and then returns 5, so a check made only before it started
    // would let the 5 through.
    auto op = [](std::shared_ptr<AuthLifetime> l) -> asio::awaitable<IntResult> {
      l->invalidate();
      co_return 5;
    };
    co_return json_of(co_await auth_provider::cancellable<int>(lifetime, op(lifetime)));
  }, std::chrono::seconds(20));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, kDenied);
}

TEST(Cancellable, WaitEndsSoonAfterTheLifetimeEndsAndTheOperationIsStopped) {
  auto lifetime = std::make_shared<AuthLifetime>();
  std::atomic<bool> started{false}, stopped{false};
  // Written by the thread before it ends and read after join(), so it needs no lock.
  std::chrono::steady_clock::time_point ended_at;
  std::thread ender([&] {
    // Bounds the wait for the start, so that join() below returns even if the operation never
    // begins.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started.load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives the operation a moment to get from raising `started` to waiting on its timer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended_at = std::chrono::steady_clock::now();
    lifetime->invalidate();
  });
  auto got = test::run_task<std::pair<std::string, std::chrono::steady_clock::time_point>>(
      [&]() -> asio::awaitable<std::pair<std::string, std::chrono::steady_clock::time_point>> {
        // The 60 seconds exceed the 20 that run_task allows, so a result within the limit cannot
        // come from the timer running out.
        auto r = co_await auth_provider::cancellable<int>(lifetime, value_after(std::chrono::seconds(60), 1, &started, &stopped));
        // The time is taken inside the coroutine, so that shutting down the loop does not count
        // towards the delay.
        co_return std::pair{json_of(r), std::chrono::steady_clock::now()};
      },
      std::chrono::seconds(20));
  // Must come before the ASSERT: leaving the test with a joinable std::thread would terminate the
  // program.
  ender.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, kDenied);
  // About 5 ms on an idle machine; the bound leaves room for a busy one
  // while staying far below the operation's own minute.
  EXPECT_LT(got->second - ended_at, std::chrono::seconds(2));
  EXPECT_TRUE(stopped.load()) << "the abandoned operation was not told to stop";
}

}  // namespace
}  // namespace velmar::cloud::auth_jobs
