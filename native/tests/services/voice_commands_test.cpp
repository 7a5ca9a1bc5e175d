// The voice commands against a recording bridge on a fake main thread:
// the window check, the text limits, the lease across start, stop, cancel
// and failures, and what the bridge's events become.
#include <gtest/gtest.h>

#include <future>

#include "services/voice/voice_platform.hpp"
#include "services/voice_world.hpp"

namespace velmar::test {
namespace {

using voice::VoiceState;

// The bridge calls these from C frames: a fault must end the process there,
// never unwind through them.
static_assert(noexcept(voice::platform::event(nullptr, nullptr, nullptr)));
static_assert(noexcept(voice::platform::permit(nullptr)));

// Every test works on the world returned by get(), so SetUp resets it first; otherwise leases,
// recorded calls and events could carry over from the test before.
struct VoiceCommands : ::testing::Test {
  VoiceWorld& w = VoiceWorld::get();
  void SetUp() override { w.reset(); }

  // Returns the payloads in the order they were emitted and checks the name and target of each on
  // the way, so every test that reads events also proves they went to main. Reading does not clear
  // the list: a second call returns the earlier events too.
  std::vector<Json> voice_events() {
    std::vector<Json> out;
    for (auto& e : w.events()) {
      EXPECT_EQ(e.event, "voice-event");
      EXPECT_EQ(e.target.kind, catalogue::EventTarget::Kind::WebView) << "dictated words go to the window main only";
      EXPECT_EQ(e.target.label, "main");
      out.push_back(e.payload);
    }
    return out;
  }
  // For failed answers only. An error without a message gives an empty string, which then fails
  // the comparison instead of throwing.
  static std::string message(const catalogue::Answer& a) { return a.error().value("message", ""); }
};

TEST_F(VoiceCommands, OnlyTheMainWindowMayUseVoiceWhateverItsArguments) {
  // Several payloads are also invalid in themselves: an empty session, empty text, a tab in an
  // identifier. Getting the window message for those too shows that the window is checked before
  // the arguments.
  const std::pair<const char*, Json> calls[] = {
      {"voice_status", Json::object()},
      {"voice_start", {{"sessionId", ""}, {"ownerKey", "o"}}},
      {"voice_speak", {{"sessionId", "s"}, {"ownerKey", "o"}, {"text", ""}}},
      {"voice_stop", {{"sessionId", "bad\tid"}}},
      {"voice_cancel", {{"sessionId", "s"}}},
  };
  for (const auto& [name, payload] : calls) {
    auto answer = w.call(name, payload, "browser-controls");
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error()["code"], "invalid_argument") << name;
    EXPECT_EQ(message(answer), "Voice controls belong to the main webview") << name;
  }
  EXPECT_TRUE(w.calls().empty());
}

TEST_F(VoiceCommands, ReadBackTextMustHoldSomethingAndFit) {
  const std::string refused = "Choose between 1 byte and 64 KiB of reply text to read aloud";
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The limit counts bytes: 65536 pass and 65537 do not. Blank text is judged by Unicode white
  // space, so U+00A0, U+2003, U+3000, U+2028, U+1680 and U+0085 alone count as nothing. The NUL
  // case passes its length of 8 explicitly, since a plain C string would stop after "hi" and be a
  // valid text.
  const Case cases[] = {
      {"exactly 64 KiB", std::string(65536, 'a'), true},
      {"one byte more", std::string(65537, 'a'), false},
      {"spaces and newlines", " \n\t \r\n", false},
      {"no-break spaces only", "\xC2\xA0\xE2\x80\x83", false},
      {"other Unicode spaces only", "\xE3\x80\x80\xE2\x80\xA8\xE1\x9A\x80\xC2\x85", false},
      {"a word between Unicode spaces", "\xE3\x80\x80x\xE2\x80\xA8", true},
      {"a NUL inside", std::string("hi\0there", 8), false},
      {"one word", "x", true},
  };
  for (const auto& c : cases) {
    // Starts each case with no recorded calls, so the count below is exactly 1 or 0 for this text
    // alone.
    w.reset();
    auto answer = w.call("voice_speak", {{"sessionId", "s"}, {"ownerKey", "o"}, {"text", c.text}});
    EXPECT_EQ(answer.ok(), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(message(answer), refused) << c.name;
    }
    auto calls = w.calls();
    ASSERT_EQ(calls.size(), c.accepted ? 1u : 0u) << c.name;
    if (c.accepted) {
      EXPECT_EQ(calls[0].entry, "speak");
      EXPECT_TRUE(calls[0].on_main) << "bridge entries run on the main thread";
      // The text reaches the bridge untrimmed: the word between Unicode spaces arrives with all 7
      // bytes, 3 + 1 + 3.
      EXPECT_EQ(calls[0].text.size(), c.text.size());
    }
  }
}

TEST_F(VoiceCommands, StatusIsTheBridgesReportReadStrictly) {
  auto ok = w.call("voice_status", Json::object());
  ASSERT_TRUE(ok.ok()) << ok.error().dump();
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(ok->dump(),
            R"({"supported":true,"onDevice":true,"readback":true,"locale":"en_US",)"
            R"("microphonePermission":"authorized","speechPermission":"authorized"})");
  // In turn: missing fields, text that is not JSON, an empty report, a repeated key and a string
  // where a boolean belongs. A lenient parser would let the repeated key through by keeping one of
  // the two values.
  for (const char* broken : {R"({"supported":true})", "not json", "",
                             R"({"supported":true,"supported":true,"onDevice":true,"readback":true,"locale":"",)"
                             R"("microphonePermission":"x","speechPermission":"y"})",
                             R"({"supported":"yes","onDevice":true,"readback":true,"locale":"",)"
                             R"("microphonePermission":"x","speechPermission":"y"})"}) {
    w.status_text = broken;
    auto answer = w.call("voice_status", Json::object());
    ASSERT_FALSE(answer.ok()) << broken;
    EXPECT_EQ(message(answer), "Local voice status is unavailable") << broken;
  }
}

TEST_F(VoiceCommands, OneSessionAtATimeUntilItsTerminalEvent) {
  w.hold_lease("s1", "chat");
  // The second round repeats the session that already holds the lease, with the same owner: even
  // that is busy, so a start is not idempotent.
  for (auto session : {"s2", "s1"}) {
    auto busy = w.call("voice_start", {{"sessionId", session}, {"ownerKey", "chat"}});
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error()["code"], "busy");
    EXPECT_EQ(busy.error()["operation"], "Local voice");
  }
  w.bridge_event("s1", "listening", "");
  w.bridge_event("s1", "transcript", "hello");
  // The final event is delivered as number 3 and also frees the lease, which is why the start of
  // s2 below succeeds without a stop or cancel.
  w.bridge_event("s1", "final", "hello world");
  auto events = voice_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].dump(), R"({"sessionId":"s1","ownerKey":"chat","sequence":3,"kind":"final","text":"hello world"})");
  EXPECT_TRUE(w.call("voice_start", {{"sessionId", "s2"}, {"ownerKey", "canvas"}}).ok())
      << "a new session starts at once after a terminal event";
}

TEST_F(VoiceCommands, StartAndSpeakCheckTheSessionAndItsOwner) {
  // A fault in the session or in the owner gives the same message. The limit is 128 bytes, and
  // control characters are refused, including U+0085, which is two bytes in UTF-8.
  const std::pair<const char*, Json> calls[] = {
      {"voice_start", {{"sessionId", "s"}, {"ownerKey", ""}}},
      {"voice_start", {{"sessionId", std::string(129, 's')}, {"ownerKey", "o"}}},
      {"voice_speak", {{"sessionId", "s"}, {"ownerKey", "tab\there"}, {"text", "hi"}}},
      {"voice_speak", {{"sessionId", "next\xC2\x85line"}, {"ownerKey", "o"}, {"text", "hi"}}},
  };
  for (const auto& [name, payload] : calls) {
    auto answer = w.call(name, payload);
    ASSERT_FALSE(answer.ok()) << name << payload.dump();
    EXPECT_EQ(message(answer), "Invalid voice session ownership") << name << payload.dump();
  }
  EXPECT_TRUE(w.calls().empty());
  // The longest valid session comes last because it does reach the bridge, and the check above
  // needs an empty call list.
  EXPECT_TRUE(w.call("voice_start", {{"sessionId", std::string(128, 's')}, {"ownerKey", "o"}}).ok());
}

// Past 185 s a session that never ended holds nothing: a stop asks the
// bridge nothing, its events are refused, and the next start replaces it;
// a cancel still takes it and tells the page.
TEST_F(VoiceCommands, AStaleLeaseIsInertYetCancelStillEndsIt) {
  w.hold_lease("old", "chat");
  w.bridge_event("old", "listening", "");
  // Advancing by exactly the lease life is enough: the lease is stale at that age, not only beyond
  // it.
  w.clock->advance(voice::kLeaseLife);
  const auto before = w.calls().size();
  ASSERT_TRUE(w.call("voice_stop", {{"sessionId", "old"}}).ok());
  EXPECT_EQ(w.calls().size(), before) << "a stop of a stale session asks the bridge nothing";
  w.bridge_event("old", "transcript", "late");
  EXPECT_EQ(w.calls().back().entry, "cancel") << "the bridge is told to end a session nobody owns";
  // Cancel takes the lease whatever its age. Its event is number 2 because listening was 1 and the
  // refused late transcript used up no number.
  ASSERT_TRUE(w.call("voice_cancel", {{"sessionId", "old"}}).ok());
  auto events = voice_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].dump(), R"({"sessionId":"old","ownerKey":"chat","sequence":2,"kind":"cancelled","text":""})");

  w.hold_lease("older");
  w.clock->advance(voice::kLeaseLife);
  EXPECT_TRUE(w.call("voice_start", {{"sessionId", "newer"}, {"ownerKey", "o"}}).ok()) << "the stale lease is replaced";
  EXPECT_TRUE(w.state->allows("newer"));
  // Taking ignores age, so finding nothing here proves that the stale lease was overwritten and
  // not merely hidden.
  EXPECT_FALSE(w.state->take(std::string_view("older")));
}

TEST_F(VoiceCommands, StopAndCancelOfAnUnknownSessionChangeNothing) {
  w.hold_lease("live");
  // Holding a lease already records a start on the bridge, so the calls are compared with this
  // count and not with zero.
  const auto before = w.calls().size();
  for (const char* name : {"voice_stop", "voice_cancel"}) {
    auto answer = w.call(name, {{"sessionId", "someone-else"}});
    ASSERT_TRUE(answer.ok()) << name;
    EXPECT_TRUE(answer->is_null());
    // An unknown session is a quiet success with a null result, but a malformed one is still an
    // error. Here 129 bytes is one over the limit.
    auto invalid = w.call(name, {{"sessionId", std::string(129, 'x')}});
    EXPECT_EQ(message(invalid), "Invalid voice session") << name;
  }
  EXPECT_EQ(w.calls().size(), before);
  EXPECT_TRUE(voice_events().empty());
  EXPECT_TRUE(w.state->allows("live"));
}

TEST_F(VoiceCommands, CancelEmitsOneCancelledEventThenTearsTheSessionDown) {
  w.hold_lease("s", "chat");
  w.bridge_event("s", "listening", "");
  ASSERT_TRUE(w.call("voice_cancel", {{"sessionId", "s"}}).ok());
  auto events = voice_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["kind"], "cancelled");
  // The cancelled event takes the next number of the session after listening, so the page sees no
  // gap.
  EXPECT_EQ(events[1]["sequence"], 2);
  auto calls = w.calls();
  EXPECT_EQ(calls.back().entry, "cancel");
  EXPECT_FALSE(w.state->allows("s"));
  // What the torn-down session still sends is not ours: it is dropped and
  // the bridge is told again to cancel.
  w.bridge_event("s", "transcript", "late");
  EXPECT_EQ(voice_events().size(), 2u);
  EXPECT_EQ(w.calls().back().entry, "cancel");
}

TEST_F(VoiceCommands, StopAsksTheBridgeWhichEndsTheSessionItself) {
  w.hold_lease("s");
  ASSERT_TRUE(w.call("voice_stop", {{"sessionId", "s"}}).ok());
  EXPECT_EQ(w.calls().back().entry, "stop");
  // Unlike cancel, stop must leave the lease in place: without it the closing words would be
  // refused as events of a session nobody owns.
  EXPECT_TRUE(w.state->allows("s")) << "the lease stays until the bridge's final event";
  w.bridge_event("s", "final", "done");
  EXPECT_FALSE(w.state->allows("s"));
}

TEST_F(VoiceCommands, DroppedEventsKeepTheSessionWhileOverBudgetEndsIt) {
  w.hold_lease("s");
  w.bridge_event("s", "murmur", "x");
  // Neither event is passed on: the first kind is unknown, and the range ends at 65535 + 2 =
  // 65537, beyond the limit of 65536.
  w.bridge_event("s", "range", "65535:2");
  EXPECT_TRUE(voice_events().empty());
  EXPECT_EQ(w.calls().back().entry, "start") << "a malformed event of our session cancels nothing";
  // One byte over the limit for a single text. The transcript is replaced by an error event for
  // the page, the session ends and the bridge is told to cancel.
  w.bridge_event("s", "transcript", std::string(65537, 'w'));
  auto events = voice_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "error");
  EXPECT_EQ(events[0]["text"], voice::kBudgetMessage);
  EXPECT_EQ(w.calls().back().entry, "cancel");
}

TEST_F(VoiceCommands, AStartThatFailsGivesItsLeaseBack) {
  // The start fails before reaching the main thread. The next start reuses the session "s" and
  // must time out rather than answer busy, which shows that the lease was returned here.
  w.main.unreachable = true;
  auto unreachable = w.call("voice_start", {{"sessionId", "s"}, {"ownerKey", "o"}});
  EXPECT_EQ(message(unreachable), "The voice UI is unavailable");
  w.main.unreachable = false;

  w.main.hold(true);
  auto late = std::async(std::launch::async, [&] { return w.call("voice_start", {{"sessionId", "s"}, {"ownerKey", "o"}}); });
  // The start must already be waiting when the clock moves; a wait begun after the advance would
  // get a later deadline and never end.
  ASSERT_TRUE(w.clock->wait_parked());
  w.clock->advance(voice::platform::kMainThreadWait);
  auto answer = late.get();
  EXPECT_EQ(message(answer), "Local voice did not respond");
  EXPECT_FALSE(w.state->allows("s"));
  // The late start still reaches the main thread, finds its lease gone and
  // starts nothing.
  w.main.hold(false);
  // The empty task serves as a barrier: once it has run, the late start queued before it has run
  // too, and the check below can rely on the calls being complete.
  w.main.run_now([] {});
  for (auto& c : w.calls()) EXPECT_NE(c.entry, "start");
  EXPECT_TRUE(w.call("voice_start", {{"sessionId", "s2"}, {"ownerKey", "o"}}).ok());
}

// What reaches the main thread is checked again there, before any entry.
TEST_F(VoiceCommands, TheMainThreadChecksWhatReachesItBeforeAnyEntry) {
  const std::string nul_session("s\0t", 3);
  // Calling the platform directly skips the checks of the commands. The last argument of start is
  // the text to speak, and nullopt means there is none.
  EXPECT_EQ(voice::platform::start(w, nul_session, std::nullopt).error().message, "Invalid voice session");
  EXPECT_EQ(voice::platform::stop(w, nul_session, true).error().message, "Invalid voice session");
  auto unowned = voice::platform::start(w, "nobody", std::nullopt);
  ASSERT_FALSE(unowned.ok());
  EXPECT_EQ(unowned.error().code, NativeError::Code::Cancelled) << "a session without its lease starts nothing";
  w.hold_lease("s");
  const auto before = w.calls().size();
  // The lease is held this time, so the refusal comes from the NUL in the 9-byte text and not from
  // missing ownership.
  auto speech = voice::platform::start(w, "s", std::string("read\0this", 9));
  ASSERT_FALSE(speech.ok());
  EXPECT_EQ(speech.error().message, "Speech text contains an unsupported null byte");
  EXPECT_EQ(w.calls().size(), before);
}

TEST_F(VoiceCommands, ThePageGoingAwayEndsTheSessionSilently) {
  w.hold_lease("s");
  voice::cancel_all(w);
  // Lets the main thread work off what cancel_all queued before the calls are inspected.
  w.main.run_now([] {});
  EXPECT_EQ(w.calls().back().entry, "cancel");
  EXPECT_FALSE(w.state->allows("s"));
  // Unlike voice_cancel, this path emits no cancelled event, so the list must stay empty even
  // after a late final event.
  w.bridge_event("s", "final", "old words");
  EXPECT_TRUE(voice_events().empty()) << "the new page hears nothing of the old session";
}

}  // namespace
}  // namespace velmar::test
