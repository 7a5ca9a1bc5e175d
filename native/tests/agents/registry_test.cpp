// The run registry: slots, early cancellations on a clock the test moves,
// ownership, and the event budget.
#include <gtest/gtest.h>

#include "agents/run_registry.hpp"

namespace velmar::agents {
namespace {

// The registry tests drive one AiState: reserve takes a slot and returns a lease, cancel flags a
// running run or leaves a mark for one yet to start, and the end of the lease frees the slot. A
// result that is not stored therefore gives its slot back within the same statement. The owners
// made here share one conversation id and differ in document and path, so a clash in either can be
// provoked alone. The event budget is tested separately at the end.
RunOwner owner(const std::string& doc, const std::string& conversation) {
  return {"owner-" + doc, doc, "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c", "/w/" + doc + ".md",
          "/w/res/Conversations/" + conversation + ".md"};
}

class Registry : public ::testing::Test {
 protected:
  // Must stay above ai: members are initialised in the order declared, and ai is built from the
  // clock.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  AiState ai{clock};
};

TEST_F(Registry, TwoRunsAtMostAndOnePerDocumentOrConversation) {
  auto a = ai.reserve("a", owner("d1", "c1"), 1);
  ASSERT_TRUE(a);
  struct Case {
    const char* id;
    RunOwner owner;
  };
  // Each case repeats one thing from run "a": its id, its document or its conversation. Only one
  // slot is taken, so the limit of two cannot be the cause.
  for (const Case& c : {Case{"a", owner("d9", "c9")}, Case{"b", owner("d1", "c9")}, Case{"b", owner("d9", "c1")}}) {
    auto r = ai.reserve(c.id, c.owner, 1);
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error().code, NativeError::Code::Busy);
    EXPECT_EQ(r.error().operation, "AI conversation");
  }
  auto b = ai.reserve("b", owner("d2", "c2"), 1);
  ASSERT_TRUE(b);
  // This run clashes with nobody, so only the limit of two refuses it.
  EXPECT_EQ(ai.reserve("c", owner("d3", "c3"), 1).error().code, NativeError::Code::Busy);
  { Lease gone = std::move(*b); }
  EXPECT_TRUE(ai.reserve("c", owner("d3", "c3"), 1));
  EXPECT_EQ(ai.active_count(), 1u);  // the lease of "c" ended with its result
}

TEST_F(Registry, RequestIdRule) {
  for (const std::string& id : {std::string(128, 'r'), std::string("x")}) EXPECT_TRUE(ai.reserve(id, owner(id, id), 1));
  for (const std::string& id : {std::string(129, 'r'), std::string(""), std::string("a\tb"), std::string("a\xc2\x85")}) {
    EXPECT_EQ(ai.reserve(id, owner("z", "z"), 1).error().message, "Invalid AI request id");
    EXPECT_FALSE(ai.cancel(id));
  }
}

TEST_F(Registry, CancellationBeforeTheRunStartsHoldsSixtySeconds) {
  EXPECT_FALSE(ai.cancel("early"));
  EXPECT_EQ(ai.reserve("early", owner("d", "c"), 1).error().code, NativeError::Code::Cancelled);
  // The refusal above used the mark up, so one early cancellation stops one start.
  EXPECT_TRUE(ai.reserve("early", owner("d", "c"), 1));  // the mark was consumed

  EXPECT_FALSE(ai.cancel("late"));
  clock->advance(std::chrono::seconds(59));
  EXPECT_EQ(ai.reserve("late", owner("e", "e"), 1).error().code, NativeError::Code::Cancelled);
  EXPECT_FALSE(ai.cancel("later"));
  clock->advance(std::chrono::seconds(60));
  // At exactly 60 s the mark has lapsed; at 59 s it still held.
  EXPECT_TRUE(ai.reserve("later", owner("f", "f"), 1));

  // Asking again restarts the mark's 60 s from the newer request.
  EXPECT_FALSE(ai.cancel("again"));
  clock->advance(std::chrono::seconds(50));
  EXPECT_FALSE(ai.cancel("again"));
  clock->advance(std::chrono::seconds(20));
  // 70 s after the first request but only 20 s after the second.
  EXPECT_EQ(ai.reserve("again", owner("g", "g"), 1).error().code, NativeError::Code::Cancelled);
}

TEST_F(Registry, AtMostSixtyFourMarks) {
  for (int i = 0; i < 65; ++i) ai.cancel("m" + std::to_string(i));
  EXPECT_EQ(ai.reserve("m63", owner("a", "a"), 1).error().code, NativeError::Code::Cancelled);
  // With 64 marks held, the 65th is dropped and no older one makes room for it.
  EXPECT_TRUE(ai.reserve("m64", owner("b", "b"), 1));
}

TEST_F(Registry, OwnershipNeedsTheSameOwnerEpochAndFlag) {
  auto lease = ai.reserve("r", owner("d", "c"), 7);
  ASSERT_TRUE(lease);
  const CancelFlag flag = lease->flag();
  EXPECT_TRUE(ai.owns("r", owner("d", "c"), 7, flag));
  EXPECT_FALSE(ai.owns("r", owner("d", "c"), 8, flag));
  EXPECT_FALSE(ai.owns("r", owner("d", "x"), 7, flag));
  // A different flag with the same value is not enough: it must be the lease's own object.
  EXPECT_FALSE(ai.owns("r", owner("d", "c"), 7, std::make_shared<std::atomic<bool>>(false)));
  EXPECT_TRUE(ai.image_cancellation("r", owner("d", "c"), 7));
  EXPECT_EQ(ai.image_cancellation("r", owner("d", "c"), 6).error().code, NativeError::Code::Cancelled);
  EXPECT_TRUE(ai.cancel("r"));
  EXPECT_FALSE(ai.cancel("r"));  // already set
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(ai.owns("r", owner("d", "c"), 7, flag));
  EXPECT_EQ(ai.image_cancellation("r", owner("d", "c"), 7).error().code, NativeError::Code::Cancelled);
  EXPECT_EQ(ai.active_ids(), std::vector<std::string>{"r"});  // it holds its slot until the worker ends
  { Lease gone = std::move(*lease); }
  // Cancelling the running run left no mark, or this start would be refused as cancelled.
  EXPECT_TRUE(ai.reserve("r", owner("d", "c"), 7));  // the same id again, at once
}

TEST(EventBudgets, CountAndBytesPerKind) {
  EventBudget budget;
  EXPECT_EQ(budget.accept("delta", 1048576), 1u);
  EXPECT_EQ(budget.accept("delta", 1), std::nullopt);
  // Each kind has its own byte allowance but the numbering is shared, and the refused delta used
  // up no number.
  EXPECT_EQ(budget.accept("activity", 65536), 2u);
  EXPECT_EQ(budget.accept("activity", 1), std::nullopt);
  EXPECT_EQ(budget.accept("other", 0), std::nullopt);
  // Added plainly to the 1048576 bytes already used, this size would wrap round to 1048575 and
  // seem to fit.
  EXPECT_EQ(budget.accept("delta", UINT64_MAX), std::nullopt);

  EventBudget many;
  // Events of zero bytes leave the byte allowance untouched, so only the count of 16384 can end
  // the run.
  for (std::uint64_t i = 1; i <= 16384; ++i) ASSERT_EQ(many.accept("activity", 0), i);
  EXPECT_EQ(many.accept("activity", 0), std::nullopt);
}

}  // namespace
}  // namespace velmar::agents
