// The page snapshot over the recording host: the image, or why there is
// none, within its time limit on a clock the case moves.
#include <gtest/gtest.h>

#include <future>

#include "browser/page_snapshot.hpp"
#include "command_fixture.hpp"

namespace velmar::browser {
namespace {

class PageSnapshot : public test_support::HostedCommands {
 protected:
  std::future<Result<std::string, std::string>> start(std::shared_ptr<WaitClock> clock) {
    auto promise = std::make_shared<std::promise<Result<std::string, std::string>>>();
    auto outcome = promise->get_future();
    ctx_.runtime().spawn([this, clock, promise]() -> boost::asio::awaitable<void> {
      auto taken = snapshot(*host_, clock, kSnapshotWait);
      promise->set_value(co_await std::move(taken));
    });
    return outcome;
  }
};

TEST_F(PageSnapshot, TheCommandAnswersTheBytesOrWhyNot) {
  EXPECT_EQ(error_of(run("browser_snapshot")), "The browser is not open");
  host_->page = true;
  host_->snapshot_image = std::string("\xFF\xD8\x01\xFF\xD9", 5);
  auto a = run("browser_snapshot");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, Json::array({255, 216, 1, 255, 217}));
  host_->snapshot_image = std::string();
  EXPECT_EQ(error_of(run("browser_snapshot")), "Browser snapshot failed");
}

TEST_F(PageSnapshot, AnImageAfterTheLimitIsDropped) {
  host_->page = true;
  auto clock = std::make_shared<ManualClock>();
  auto late = start(clock);
  ASSERT_TRUE(clock->wait_parked(1));
  host_->settle();
  ASSERT_EQ(host_->snapshots.size(), 1u);
  // Just short of the limit nothing ends.
  EXPECT_EQ(clock->advance(kSnapshotWait - std::chrono::milliseconds(1)).ended, 0u);
  EXPECT_EQ(late.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  clock->advance(std::chrono::milliseconds(1));
  ASSERT_EQ(late.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(late.get().error(), "Browser snapshot timed out");
  host_->on_thread([&] { host_->snapshots[0](std::string("\xFF\xD8", 2)); });

  // An image in time is the answer; a second call of the same completion
  // changes nothing.
  auto in_time = start(clock);
  ASSERT_TRUE(clock->wait_parked(2));
  host_->settle();
  host_->on_thread([&] {
    host_->snapshots[1](std::string("\xFF\xD8\xFF", 3));
    host_->snapshots[1](std::nullopt);
  });
  ASSERT_EQ(in_time.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(*in_time.get(), std::string("\xFF\xD8\xFF", 3));
}

}  // namespace
}  // namespace velmar::browser
