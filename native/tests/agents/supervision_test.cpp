// Supervision of real child processes: output bounds, failed exits, a
// grandchild holding the pipes, cancellation, and the time limits on a
// clock the test moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "agents/pump.hpp"
#include "agents/process_probe.hpp"
#include "support/refused_threads.hpp"

namespace velmar::agents {
namespace {

using testing::alive;
using testing::group_alive;
using testing::gone_soon;

// Runs the script in a real /bin/sh. The tests use the child's process id as its group id too, so
// whatever the script puts in the background can be found through it.
OwnedChild shell(const std::string& script) {
  auto child = OwnedChild::spawn({"/bin/sh", {"-c", script}, child_environment({}, {}), {}});
  EXPECT_TRUE(child);
  return std::move(*child);
}

// Moves the clock on until the call returns, so that a limit of any size is
// reached at once.
template <class Call>
auto with_time_flying(ManualClock& clock, Call call) {
  // Written here and read by the mover thread, hence atomic.
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done) {
      // A step of 100 s every 5 ms: a limit of 900 s is reached after nine steps, in about 45 ms
      // of real time.
      clock.advance(std::chrono::seconds(100));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto r = call();
  // Has to be set before the join, as the mover loops until it sees it.
  done = true;
  mover.join();
  return r;
}

// The error's code with what it carries: its message, limit or operation.
std::string described(const NativeError& e) {
  // These kinds of error carry their text in different fields. An IoError for "Start AI input
  // writer" becomes "io_error: Start AI input writer".
  const std::string& detail = e.code == NativeError::Code::IoError        ? e.operation
                              : e.code == NativeError::Code::LimitReached ? e.limit
                                                                          : e.message;
  return std::string(e.code_name()) + ": " + detail;
}

TEST(OneShotPump, OutputExitAndInput) {
  // The cancel flag for runs that are not to be cancelled; it stays false throughout.
  std::atomic<bool> never{false};
  struct Case {
    std::string script;
    std::string payload;
    std::string expected;  // the output, or the described error
    bool ok;
  };
  // 5242880 bytes are 5 MiB, past the 4 MiB bound. The payload of 1 MiB is more than a pipe
  // normally holds, so it cannot be fully sent to a child that exits unread. If that child fails,
  // its exit gives the message; if it exits with 0, the incomplete input becomes the error.
  const Case cases[] = {
      {"cat", "conversation", "conversation", true},
      // Standard input is closed at once: the version probe relies on it.
      {"cat; echo closed", "", "closed\n", true},
      {"head -c 5242880 /dev/zero; exit 0", "",
       "limit_reached: AI CLI response output exceeded 4 MiB. Start a new chat or narrow your request.", false},
      {"echo 'error: unexpected argument' >&2; exit 1", "",
       "invalid_argument: The installed provider CLI does not support Velmar's launch settings. Update that CLI "
       "through its official installer, then refresh and retry.",
       false},
      {"exit 1", std::string(1 << 20, 'p'),
       "invalid_argument: The provider CLI exited before completing the request. Inspect the selected provider in "
       "Terminal, then retry.",
       false},
      {"exit 0", std::string(1 << 20, 'p'), "io_error: Send the complete AI conversation", false},
  };
  for (const auto& c : cases) {
    auto r = pump(Provider::Gemini, shell(c.script), c.payload, never, std::chrono::seconds(30));
    // Stops the test on the wrong outcome, so the next line reads the output or the error,
    // whichever is there.
    ASSERT_EQ(r.ok(), c.ok) << c.script;
    EXPECT_EQ(r ? *r : described(r.error()), c.expected) << c.script;
  }
}

// Tests both sides of the bound: 4 * 1024 * 1024 = 4194304 bytes pass whole, and 4194305 are
// refused.
TEST(OneShotPump, FourMebibytesOfOutputAndNotOneByteMore) {
  std::atomic<bool> never{false};
  auto whole = pump(Provider::Gemini, shell("head -c 4194304 /dev/zero"), "", never, std::chrono::seconds(30));
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(whole->size(), 4194304u);
  auto over = pump(Provider::Gemini, shell("head -c 4194305 /dev/zero; exit 0"), "", never, std::chrono::seconds(30));
  ASSERT_FALSE(over);
  EXPECT_EQ(described(over.error()),
            "limit_reached: AI CLI response output exceeded 4 MiB. Start a new chat or narrow your request.");
}

TEST(OneShotPump, AGrandchildHoldingThePipesDoesNotHoldTheRun) {
  std::atomic<bool> never{false};
  const auto dir = std::filesystem::temp_directory_path();
  // The test's own process id in the name keeps test programs running side by side from sharing
  // the file.
  const auto pid_file = dir / ("vag-grandchild-" + std::to_string(::getpid()));
  // The background sleep inherits the shell's output pipe and keeps it open after the shell has
  // exited. $! is its process id, written to the file before "done" is printed.
  auto child = shell("sleep 1000 & echo $! > " + pid_file.string() + "; echo done");
  // Read before the child is moved into the pump, since the moved-from object is no longer a
  // source for it.
  const pid_t group = child.pid();
  // Real time, because this pump is given no clock of its own and the test is about not waiting.
  const auto started = std::chrono::steady_clock::now();
  auto r = pump(Provider::Gemini, std::move(child), "", never, std::chrono::seconds(60));
  // Held by the grandchild, the run would last until its 60 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, "done\n");
  std::ifstream in(pid_file);
  pid_t grandchild = 0;
  in >> grandchild;
  std::filesystem::remove(pid_file);
  // Stays 0 if the file was missing or unreadable, and then the check below would say nothing
  // about the grandchild.
  ASSERT_GT(grandchild, 0);
  // The callback tells whether the process still lives. The grandchild is checked by its own id
  // and then the whole group, so neither it nor the shell may remain.
  EXPECT_TRUE(gone_soon([&] { return alive(grandchild); }));
  EXPECT_TRUE(gone_soon([&] { return group_alive(group); }));
}

// A run whose reader or writer thread the system refuses answers that, and
// stops its child, whichever thread it was: the threads already started are
// never left running on the ended run's stack.
TEST(Pumps, ARefusedThreadEndsTheRunWithAnError) {
  std::atomic<bool> never{false};
  // Refuses a different thread in each pass, so the failure comes with none, some or most of the
  // run's other threads already started.
  for (const char* task : {"AI output reader", "AI diagnostic reader", "AI input writer"}) {
    SCOPED_TRACE(task);
    // Lives for one pass of the loop, so a refusal does not carry over to the next task.
    velmar::testing::RefusedThreads refused({task});
    auto child = shell("sleep 1000");
    const pid_t group = child.pid();
    // The child sleeps for 1000 s and the limit is 900 s, so a run that did not end on the refusal
    // would hang visibly.
    auto r = pump(Provider::Gemini, std::move(child), "", never, std::chrono::seconds(900));
    ASSERT_FALSE(r);
    EXPECT_EQ(described(r.error()), std::string("io_error: Start ") + task);
    EXPECT_TRUE(gone_soon([&] { return group_alive(group); }));
  }
  // The live pump names its stream thread differently from the one-shot pump's output reader, so
  // it needs a list of its own.
  for (const char* task : {"AI input writer", "AI stream reader", "AI diagnostic reader"}) {
    SCOPED_TRACE(task);
    velmar::testing::RefusedThreads refused({task});
    auto child = shell("sleep 1000");
    const pid_t group = child.pid();
    auto r = pump_live(Provider::Anthropic, std::move(child), std::string("p"), Decoder::claude(false), never,
                       LiveLimits{}, [](const LiveEvent&) {});
    ASSERT_FALSE(r);
    EXPECT_EQ(described(r.error()), std::string("io_error: Start ") + task);
    EXPECT_TRUE(gone_soon([&] { return group_alive(group); }));
  }
}

TEST(OneShotPump, TimeoutOnTheRunsClock) {
  std::atomic<bool> never{false};
  ManualClock clock;
  auto child = shell("sleep 1000");
  const pid_t group = child.pid();
  // The pump gets the same clock that the helper moves, so the 900 s pass within a fraction of a
  // second.
  auto r = with_time_flying(clock, [&] { return pump(Provider::Gemini, std::move(child), "", never, std::chrono::seconds(900), clock); });
  EXPECT_EQ(r.error().message, "AI response timed out after 900 seconds. The partial reply was kept.");
  EXPECT_TRUE(gone_soon([&] { return group_alive(group); }));
}

TEST(LivePump, CancellationEndsTheWholeGroup) {
  std::atomic<bool> cancel{false};
  // One sleep runs in the background and one in the foreground. Ending the shell alone would leave
  // them behind, so the whole group has to go.
  auto child = shell("sleep 1000 & sleep 1000");
  const pid_t group = child.pid();
  // The pump blocks until its run ends, so it goes on another thread while this one sets the flag.
  // It takes the child by reference, which must therefore outlive the run.
  auto run = std::async(std::launch::async, [&] {
    return pump_live(Provider::Anthropic, std::move(child), std::string("prompt"), Decoder::claude(false), cancel,
                     LiveLimits{}, [](const LiveEvent&) {});
  });
  // Shows that the group was alive before the cancellation, so its absence later means something.
  ASSERT_TRUE(group_alive(group));
  const auto asked = std::chrono::steady_clock::now();
  cancel = true;
  auto r = run.get();
  // Bounded far above the second it takes, far below the sleep's 1000 s.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
  EXPECT_EQ(r.error().code, NativeError::Code::Cancelled);
  EXPECT_TRUE(gone_soon([&] { return group_alive(group); }));
}

// The child prints nothing at all, so no progress is recorded and the stall limit ends the run.
TEST(LivePump, StallOnTheRunsClock) {
  std::atomic<bool> never{false};
  ManualClock clock;
  auto child = shell("sleep 1000");
  auto r = with_time_flying(clock, [&] {
    return pump_live(Provider::Anthropic, std::move(child), std::string("p"), Decoder::claude(false), never,
                     LiveLimits{}, [](const LiveEvent&) {}, clock);
  });
  EXPECT_EQ(r.error().message, "AI response stalled: no progress for 900 seconds. The partial reply was kept.");
}

TEST(LivePump, TotalLimitEvenWhileMakingProgress) {
  std::atomic<bool> never{false};
  ManualClock clock;
  // Prints a non-empty piece of thinking about every 10 ms. The clock gains roughly 200 s in that
  // time, well under the 900 s of silence that count as a stall.
  auto child = shell(R"(while true; do echo '{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"t"}}}'; sleep 0.01; done)");
  auto r = with_time_flying(clock, [&] {
    // Sets the total limit to 900 s, the same length as the stall limit, so it is the message that
    // tells which of the two ended the run.
    return pump_live(Provider::Anthropic, std::move(child), std::string("p"), Decoder::claude(false), never,
                     LiveLimits{std::chrono::seconds(900)}, [](const LiveEvent&) {}, clock);
  });
  EXPECT_EQ(r.error().message, "AI response reached its 900-second total limit. The partial reply was kept.");
}

TEST(LivePump, StreamFailuresAndTheirMessages) {
  std::atomic<bool> never{false};
  // Each provider reads its whole input first, as the CLIs do: one that exits
  // unread fails the input writer instead, which a slow machine can let happen
  // before the writer runs.
  const std::string init = R"(cat >/dev/null; echo '{"type":"system","subtype":"init","session_id":"s"}';)";
  struct Case {
    std::string script;
    std::string message;
  };
  // The malformed line must end the run although its child sleeps on for 1000 s. A recognised
  // cause on standard error, such as the rate limit, takes the place of the plain message about
  // the ended stream.
  const Case cases[] = {
      {"cat >/dev/null; echo '{bad'; sleep 1000", "The provider returned a malformed stream event"},
      {init + " exit 0", "The provider stream ended before a terminal response"},
      {init + " echo 'error: rate_limit_error' >&2; exit 0",
       "The provider is rate limiting requests. Wait a little, then try again."},
      {init + R"( echo '{"type":"result","subtype":"success","is_error":false,"result":"Hi"}'; exit 1)",
       "The provider CLI exited before completing the request. Inspect the selected provider in Terminal, then retry."},
  };
  for (const auto& c : cases) {
    std::vector<LiveEvent> events;
    auto r = pump_live(Provider::Anthropic, shell(c.script), std::string("p"), Decoder::claude(false), never,
                       LiveLimits{}, [&](const LiveEvent& e) { events.push_back(e); });
    // Skips just the case of a result followed by exit 1, and just when the run succeeded. If it
    // failed, its message is still checked below.
    if (c.message.rfind("The provider CLI exited", 0) == 0 && r) continue;  // the exit may be seen after the result
    ASSERT_FALSE(r) << c.script;
    EXPECT_EQ(r.error().message, c.message) << c.script;
  }
}

// The child sends its final result and then sleeps for 1000 s. The run must return the reply
// without waiting for the exit, and stop the child itself.
TEST(LivePump, AFinishedReplyIsTheResultWhileTheToolStillRuns) {
  std::atomic<bool> never{false};
  auto child = shell(
      R"(cat >/dev/null; echo '{"type":"system","subtype":"init","session_id":"s"}';)"
      R"( echo '{"type":"result","subtype":"success","is_error":false,"result":"Hi"}'; sleep 1000)");
  const pid_t group = child.pid();
  auto r = pump_live(Provider::Anthropic, std::move(child), std::string("p"), Decoder::claude(false), never,
                     LiveLimits{}, [](const LiveEvent&) {});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->text, "Hi");
  EXPECT_TRUE(gone_soon([&] { return group_alive(group); }));
}

// Each "read" in the script waits for one line from the pump, so an answer goes out after its
// request. The first answer is followed by two reads, as "initialized" expects no reply. The ids
// 0, 4, 1, 3 and 2 are out of numeric order, so answers are matched by id. The status answer lists
// the velmar server as connected with its four tools before the turn starts.
TEST(LivePump, CodexHandshakeGoesFirstAndTheReplyStreams) {
  // A tiny app-server: answers initialize, then reports a finished turn.
  const std::string script = R"(read first; echo "$first" > /dev/stderr;
echo '{"id":0,"result":{}}'; read a; read b;
echo '{"id":4,"result":{"config":{"mcp_servers":{}}}}'; read c;
echo '{"id":1,"result":{"thread":{"id":"thr_1"}}}'; read d;
echo '{"id":3,"result":{"data":[{"name":"velmar","runtimeStatus":"connected","toolsError":null,"tools":{"a":{"name":"velmar_read_document"},"b":{"name":"velmar_read_design"},"c":{"name":"velmar_read_design_sources"},"d":{"name":"velmar_save_design"}}}],"nextCursor":null}}'; read e;
echo '{"id":2,"result":{"turn":{"id":"turn_1"}}}';
echo '{"method":"item/agentMessage/delta","params":{"threadId":"thr_1","turnId":"turn_1","itemId":"a1","delta":"Hi"}}';
echo '{"method":"turn/completed","params":{"threadId":"thr_1","turn":{"id":"turn_1","status":"completed","items":[{"id":"a1","type":"agentMessage","text":"Hi"}]}}}';
sleep 1000)";
  std::atomic<bool> never{false};
  std::vector<LiveEvent> events;
  auto child = shell(script);
  const pid_t group = child.pid();
  // There is no prompt to write up front: the nullopt leaves standard input to the decoder's own
  // requests, beginning with the handshake.
  auto r = pump_live(Provider::OpenAi, std::move(child), std::nullopt,
                     Decoder::codex(std::nullopt, "/run/x", {{"command", "/v"}}, "P", "P", std::nullopt), never,
                     LiveLimits{}, [&](const LiveEvent& e) { events.push_back(e); });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->text, "Hi");
  // The completed turn repeats the text "Hi" but adds no event, so the delta stays the last one.
  EXPECT_EQ(events.back(), LiveEvent::delta("Hi"));
  EXPECT_TRUE(gone_soon([&] { return group_alive(group); }));
}

}  // namespace
}  // namespace velmar::agents
