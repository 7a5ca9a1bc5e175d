// A lock held by another process (util-linux flock): the write waits on a
// clock the test moves, answers `busy` at the bound, and goes ahead once the
// holder lets go. Through the command, the caller's thread is never held.
#include <future>

#include "cloud_index/cloud_index.hpp"
#include "cloud_index/cloud_index_commands.hpp"
#include "cloud_index/index_fixture.hpp"
#include "support/running_context.hpp"

namespace velmar::cloud {
namespace {

using namespace std::chrono_literals;

struct HeldLock : ::testing::Test {
  test::IndexDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  LockWait wait{clock, std::chrono::milliseconds(30000), std::chrono::milliseconds(5)};

  void SetUp() override {
    // The lock file exists before the holder takes it, as after a first write.
    ASSERT_TRUE(write_index_at(dir.fd.get(), dir.path, "base", WritePrecondition::absent()).ok());
  }
  std::filesystem::path lock_file() const { return dir.path / kIndexLockName; }
};

TEST_F(HeldLock, TheCommandAnswersBusyAtTheBoundWithoutHoldingTheCaller) {
  test::OutsideLockHolder holder(lock_file());
  ASSERT_TRUE(holder.held());
  catalogue::HandlerTable table;
  const auto config = dir.path;
  register_cloud_index_handlers(table, [config]() -> Result<std::filesystem::path, NativeError> { return config; }, wait);
  test::RunningContext ctx;
  std::promise<catalogue::Answer> answered;
  catalogue::CommandArgs args(nlohmann::json{{"contents", "next"},
                                             {"precondition", {{"kind", "match"}, {"revision", revision_for_bytes("base")}}}},
                              "main");
  const auto& handler = table.task_handler(catalogue::CommandId::cloud_index_write);
  // The spawn returns at once: the wait happens on the blocking pool.
  ctx.runtime().spawn([&]() -> boost::asio::awaitable<void> { answered.set_value(co_await handler(ctx, args)); });
  auto answer = answered.get_future();
  ASSERT_TRUE(clock->wait_parked(1)) << "the write never began waiting for the lock";
  // Just short of the bound nothing has happened yet.
  const auto moved = clock->advance(29990ms);
  ASSERT_TRUE(clock->wait_parked(moved.parked + 1));
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(dir.read_index(), "base");
  clock->advance(10ms);
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << "no answer at the bound";
  auto r = answer.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().dump(), R"({"code":"busy","operation":"Cloud index"})");
  EXPECT_EQ(dir.read_index(), "base");
}

TEST_F(HeldLock, TheWriteGoesAheadOnceTheHolderLetsGo) {
  test::OutsideLockHolder holder(lock_file());
  ASSERT_TRUE(holder.held());
  auto written = std::async(std::launch::async, [&] {
    return write_index_at(dir.fd.get(), dir.path, "next", WritePrecondition::match(revision_for_bytes("base")), wait);
  });
  ASSERT_TRUE(clock->wait_parked(1));
  EXPECT_EQ(dir.read_index(), "base") << "written while another process held the lock";
  ASSERT_TRUE(holder.release());
  clock->advance(5ms);
  ASSERT_EQ(written.wait_for(10s), std::future_status::ready);
  auto r = written.get();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(dir.read_index(), "next");
}

TEST(CloudIndexCommands, RunOffTheMainThread) {
  for (auto id : {catalogue::CommandId::cloud_index_read, catalogue::CommandId::cloud_index_write,
                  catalogue::CommandId::cloud_check_linkable_path})
    EXPECT_EQ(catalogue::command_entry(id).kind, catalogue::ExecKind::Pool) << catalogue::command_entry(id).name;
}

}  // namespace
}  // namespace velmar::cloud
