// A screen lock tells the page at once and locks two seconds later, on a
// clock the test moves.
#include <gtest/gtest.h>

#include <thread>

#include "locked/locked_world.hpp"
#include "locked/screen_lock.hpp"

namespace velmar::locked {
namespace {

using namespace std::chrono_literals;

class ScreenLock : public test::LockedCoreWorld {};

TEST_F(ScreenLock, LocksTwoSecondsAfterTheNoticeEvenIfUnlockedAgain) {
  ASSERT_TRUE(core->setup("1234").ok());
  forget_events();
  const std::size_t parked = clock->parked();
  request_lock(core);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].name, "locked-files-lock-request");
  EXPECT_EQ(sent()[0].payload, Json(nullptr));
  ASSERT_TRUE(clock->wait_parked(parked + 1));
  EXPECT_EQ(clock->advance(1999ms).ended, 0u);
  EXPECT_TRUE(core->unlocked());

  // An unlock in between does not cancel the lock.
  ASSERT_TRUE(core->lock_now().ok());
  ASSERT_EQ(core->unlock_with_pin("1234")->kind, UnlockResult::Kind::Unlocked);
  EXPECT_EQ(clock->advance(1ms).ended, 1u);
  for (int i = 0; i < 30000 && core->unlocked(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(core->unlocked());
  for (int i = 0; i < 30000 && sent().size() < 2; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[1].name, "locked-files-state");
  EXPECT_EQ(sent()[1].payload, Json(false));
}

TEST_F(ScreenLock, ALockedSessionHearsNothing) {
  const std::size_t parked = clock->parked();
  request_lock(core);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(clock->parked(), parked);
}

}  // namespace
}  // namespace velmar::locked
