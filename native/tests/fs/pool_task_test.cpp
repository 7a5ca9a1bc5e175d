// Pool tasks whose bodies own heap state: each body's captures must be
// destroyed exactly once, whichever thread finishes it.
#include <gtest/gtest.h>

#include <future>

#include "fs/pool_task.hpp"
#include "support/running_context.hpp"

namespace velmar {
namespace {

TEST(PoolTask, BodiesCapturingHeapStateByValueRunAndFreeOnce) {
  test::RunningContext ctx;
  for (int i = 0; i < 200; ++i) {
    const std::string owned = "a path long enough to live on the heap, number " + std::to_string(i);
    std::promise<Result<Json, NativeError>> done;
    ctx.runtime().spawn([&ctx, &done, owned]() -> boost::asio::awaitable<void> {
      // A body with heap captures is named first: GCC 12 destroys a temporary
      // of a co_await expression twice.
      auto body = [owned]() -> Result<Json, NativeError> { return Json(owned); };
      auto r = co_await run_pool_task(ctx, "Test task", std::move(body));
      done.set_value(std::move(r));
    });
    auto r = done.get_future().get();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->get<std::string>(), owned);
  }
}

TEST(PoolTask, AThrowingBodyBecomesTheTaskError) {
  test::RunningContext ctx;
  std::promise<Result<Json, NativeError>> done;
  ctx.runtime().spawn([&]() -> boost::asio::awaitable<void> {
    done.set_value(co_await run_pool_task(ctx, "Read text task", []() -> Result<Json, NativeError> {
      throw std::runtime_error("disk gone");
    }));
  });
  auto r = done.get_future().get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_json(), (Json{{"code", "io_error"}, {"operation", "Read text task"}, {"path", nullptr},
                                       {"message", "disk gone"}}));
}

}  // namespace
}  // namespace velmar
