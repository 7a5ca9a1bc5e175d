// The lease and the admission of native events: who may run, for how
// long, which events count, and what a session may spend.
#include <gtest/gtest.h>

#include "services/voice/voice_state.hpp"

namespace velmar::voice {
namespace {

// The state reads its time from a clock moved by hand, so leases age only when a test advances it.
// The clock is declared first because the state is built from it.
struct VoiceLease : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  VoiceState state{clock};
};

TEST(VoiceIdentifiers, AcceptPrintableTextUpTo128Bytes) {
  struct Case {
    std::string id;
    bool valid;
  };
  // Length is counted in bytes and the text must be valid UTF-8, so a lone 0xFF is refused.
  // Control characters are refused, including DEL and U+0085, while U+00A0 and accented letters
  // pass. The literal before "b" is split because b is a hex digit and would be read as part of
  // the escape.
  const Case cases[] = {
      {std::string(128, 'a'), true},   {std::string(129, 'a'), false}, {"", false},
      {"a\tb", false},                 {"a\xC2\x85" "b", false},        {"a\x7F", false},
      {"sess\xC3\xA9-1", true},        {"\xC2\xA0space", true},         {"bad\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_identifier(c.id), c.valid) << c.id;
}

TEST(VoiceRanges, AdmitOnlyNonEmptyRangesEndingWithinTheLimit) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The text is a start and a length, and their sum may be at most 65536: 65000 + 536 passes,
  // 65535 + 2 does not. 4294967295:1 would wrap to 0 in a 32-bit sum and look valid. Zero lengths
  // are refused, while a leading plus is accepted on either number.
  const Case cases[] = {{"0:0", false},        {"65535:2", false}, {":4", false},          {"3:", false},
                        {"a:1", false},        {"3:4:5", false},   {"+3:4", true},         {"65000:536", true},
                        {"4294967295:1", false}, {"0:65536", true}, {"3", false},           {"3:+4", true}};
  for (const auto& c : cases) EXPECT_EQ(valid_range(c.text), c.valid) << c.text;
}

TEST_F(VoiceLease, ALiveLeaseKeepsEveryOtherStartOutUntilItGoesStale) {
  ASSERT_TRUE(state.reserve("s1", "o1").ok());
  for (auto [session, owner] : {std::pair{"s2", "o2"}, std::pair{"s1", "o1"}}) {
    auto again = state.reserve(session, owner);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, NativeError::Code::Busy);
    EXPECT_EQ(again.error().operation, "Local voice");
  }
  // One second short of its life the lease still blocks others; the second added below brings it
  // to the exact age at which it is stale.
  clock->advance(kLeaseLife - std::chrono::seconds(1));
  EXPECT_FALSE(state.reserve("s2", "o2").ok());
  EXPECT_TRUE(state.allows("s1"));
  clock->advance(std::chrono::seconds(1));
  EXPECT_FALSE(state.allows("s1")) << "a stale lease permits nothing";
  EXPECT_FALSE(state.accept("s1", "listening", "").has_value()) << "and admits nothing";
  ASSERT_TRUE(state.reserve("s2", "o2").ok()) << "the next start replaces it";
  EXPECT_TRUE(state.allows("s2"));
}

TEST_F(VoiceLease, ReservingChecksOwnershipFirst) {
  auto bad = state.reserve("ok", "tab\there");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Invalid voice session ownership");
}

TEST_F(VoiceLease, EventsAreNumberedAndATerminalOneEndsTheSession) {
  // The state is not reset between rounds: each reserve succeeds only because the terminal event
  // of the round before freed the lease, and numbering starts again at 1.
  for (const char* terminal : {"final", "spoken", "cancelled", "error"}) {
    ASSERT_TRUE(state.reserve("s", "o").ok());
    auto first = state.accept("s", "listening", "");
    // Three refusals that leave the session running: an unknown kind, an empty range and an event
    // of another session.
    auto dropped = state.accept("s", "whisper", "x");
    auto malformed = state.accept("s", "range", "0:0");
    auto other = state.accept("t", "transcript", "x");
    auto second = state.accept("s", "transcript", "hello");
    auto last = state.accept("s", terminal, "bye");
    ASSERT_TRUE(first && second && last);
    EXPECT_FALSE(dropped || malformed || other);
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_EQ(second->sequence, 2u) << "refused events do not count";
    EXPECT_EQ(last->sequence, 3u);
    EXPECT_EQ(last->owner_key, "o");
    EXPECT_FALSE(state.allows("s")) << terminal;
  }
}

TEST_F(VoiceLease, TheEventBudgetEndsTheSessionWithItsOwnError) {
  struct Case {
    const char* name;
    std::function<void(VoiceState&)> before;
    std::string text;
    std::uint64_t sequence;
  };
  // Each case uses up one budget and then goes just past it. 2048 events pass and the next fails,
  // even with empty text. 16 texts of 65536 bytes make exactly 1 MiB, so one more byte is too
  // much. The error takes the next number, so 16 accepted events give 17.
  const Case cases[] = {
      {"2,049th event", [](VoiceState& s) { for (int i = 0; i < 2048; ++i) ASSERT_TRUE(s.accept("s", "range", "1:2")); },
       "", 2049},
      {"one text over 64 KiB", [](VoiceState&) {}, std::string(kMaxEventText + 1, 'w'), 1},
      {"session text over 1 MiB",
       [](VoiceState& s) { for (int i = 0; i < 16; ++i) ASSERT_TRUE(s.accept("s", "transcript", std::string(65536, 'w'))); },
       "w", 17},
  };
  for (const auto& c : cases) {
    // Works for every case because the budget error ended the session before, and a new lease
    // starts with a fresh budget.
    ASSERT_TRUE(state.reserve("s", "o").ok());
    c.before(state);
    auto over = state.accept("s", "transcript", c.text);
    ASSERT_TRUE(over) << c.name;
    EXPECT_EQ(over->kind, "error") << c.name;
    EXPECT_EQ(over->text, kBudgetMessage) << c.name;
    EXPECT_EQ(over->sequence, c.sequence) << c.name;
    EXPECT_FALSE(state.allows("s")) << c.name;
  }
}

TEST_F(VoiceLease, TakingMatchesTheSessionButNotItsAge) {
  ASSERT_TRUE(state.reserve("s", "o").ok());
  EXPECT_FALSE(state.take(std::string_view("other")));
  // Twice the lease life makes the lease stale, yet it can still be taken, so a cancel can end it
  // and name its owner.
  clock->advance(kLeaseLife * 2);
  auto taken = state.take(std::string_view("s"));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->owner_key, "o");
  // Without a session, take accepts whichever lease is held; finding none shows that the take
  // above removed it.
  EXPECT_FALSE(state.take(std::nullopt));
}

// The steady clock, until told to fail the next reading.
struct FailingClock final : WaitClock {
  mutable bool fail_next = false;
  time_point now() const override {
    // The flag clears itself as it fires, so exactly one reading fails and the refusals that
    // follow come from the state, not from the clock.
    if (std::exchange(fail_next, false)) throw std::runtime_error("the clock failed");
    return std::chrono::steady_clock::now();
  }
  // Never blocks: it only reports whether the condition already holds.
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable&, time_point,
                  const std::function<bool()>& done) override {
    return done();
  }
  int poll(pollfd*, nfds_t, std::optional<time_point>) override { return 0; }
};

// A change that fails under the lock is not trusted afterwards: the state
// refuses every later use instead of working on a half-made lease.
TEST(VoiceStateFailure, AFailureUnderTheLockMakesTheStateUnavailable) {
  auto clock = std::make_shared<FailingClock>();
  VoiceState state{clock};
  ASSERT_TRUE(state.reserve("s", "o").ok());
  ASSERT_TRUE(state.accept("s", "listening", ""));
  clock->fail_next = true;
  // The exception reaches the caller, and the failure also marks the state for good.
  EXPECT_THROW(state.accept("s", "transcript", "half"), std::runtime_error);
  auto again = state.reserve("t", "o");
  ASSERT_FALSE(again.ok());
  // The lease of "s" never ended, yet the answer is not busy: the failed state is reported before
  // any lease is looked at.
  EXPECT_EQ(again.error().code, NativeError::Code::InvalidArgument);
  EXPECT_EQ(again.error().message, "Voice state is unavailable");
  EXPECT_FALSE(state.allows("s"));
  EXPECT_FALSE(state.accept("s", "final", "words"));
  // Even a take that names no session gets nothing, although a lease was held when the clock
  // failed.
  EXPECT_FALSE(state.take(std::nullopt));
  auto bad = state.reserve("t", "tab\there");
  EXPECT_EQ(bad.error().message, "Invalid voice session ownership") << "ownership is checked before the state";
}

}  // namespace
}  // namespace velmar::voice
