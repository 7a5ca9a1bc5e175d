// A guarded value refuses work once an exception left it half-changed,
// except for the take-over steps that only cancel or clear.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/guarded.hpp"

namespace velmar {
namespace {

int bump(int& value) { return ++value; }

void poison(Guarded<int>& guarded) {
  EXPECT_THROW(guarded.with([](int& value) -> bool {
    ++value;
    throw std::runtime_error("half-changed");
  }),
               std::runtime_error);
}

TEST(Guarded, RefusesAPoisonedValueUnlessTakenOver) {
  const struct {
    const char* name;
    bool poisoned_first;
    bool take_over;
    std::optional<int> answer;
  } cases[] = {
      {"a sound value runs", false, false, 2},
      {"a sound value runs when taken over", false, true, 2},
      {"a poisoned value runs nothing", true, false, std::nullopt},
      // The throwing step's own change is what the take-over step sees.
      {"a poisoned value runs when taken over", true, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Guarded<int> guarded(1);
    if (c.poisoned_first) poison(guarded);
    EXPECT_EQ(guarded.with(bump, c.take_over), c.answer);
    // Taking over never heals it.
    EXPECT_EQ(guarded.poisoned(), c.poisoned_first);
  }
}

TEST(Guarded, AThrowingTakeOverPoisonsASoundValue) {
  Guarded<int> guarded(1);
  EXPECT_THROW(guarded.with([](int&) -> bool { throw std::runtime_error("failed clear"); }, true),
               std::runtime_error);
  EXPECT_TRUE(guarded.poisoned());
  EXPECT_FALSE(guarded.with(bump));
}

}  // namespace
}  // namespace velmar
