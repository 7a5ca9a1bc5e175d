// Blocking work gives back what it owns (a limiter slot, say) before the
// awaiting command sees its value: a client that sends its next request on
// the answer must find the slot free, never "already in progress".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "support/deadline_work.hpp"
#include "support/runtime.hpp"

namespace velmar {
namespace {

// Gives itself back slowly, so that an answer seen before the hand-back
// would find it still held.
struct SlowSlot {
  explicit SlowSlot(std::atomic<bool>* flag) : returned(flag) {}
  SlowSlot(const SlowSlot&) = delete;
  std::atomic<bool>* returned;
  ~SlowSlot() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    returned->store(true);
  }
};

using Work = std::function<int()>;

boost::asio::awaitable<int> on_pool(Runtime& runtime, Work work) {
  co_return co_await Runtime::on_blocking_pool(runtime.blocking_pool(), std::move(work));
}

boost::asio::awaitable<int> with_deadline(Runtime& runtime, Work work) {
  auto outcome =
      co_await run_with_deadline(runtime.blocking_pool(), steady_wait_clock(), std::chrono::hours(1), std::move(work));
  co_return *outcome.value;
}

using Await = boost::asio::awaitable<int> (*)(Runtime&, Work);

// Parameters, not lambda captures: they live in the coroutine's own frame.
// The work is named, never a temporary of the co_await expression: GCC 12
// destroys such temporaries twice, releasing the slot once too often.
boost::asio::awaitable<void> observe(Runtime& runtime, Await await, std::atomic<bool>* returned,
                                     std::promise<bool>* seen) {
  Work work = [slot = std::make_shared<SlowSlot>(returned)] { return 7; };
  co_await await(runtime, std::move(work));
  seen->set_value(returned->load());
}

bool returned_when_answered(Await await) {
  Runtime runtime(1, 1);
  std::atomic<bool> returned{false};
  std::promise<bool> seen;
  runtime.spawn([&runtime, await, &returned, &seen] { return observe(runtime, await, &returned, &seen); });
  const bool answer = seen.get_future().get();
  runtime.shutdown();
  return answer;
}

TEST(BlockingWorkRelease, TheSlotIsBackBeforeTheValueIsSeen) {
  EXPECT_TRUE(returned_when_answered(on_pool)) << "on the blocking pool";
  EXPECT_TRUE(returned_when_answered(with_deadline)) << "with a deadline";
}

}  // namespace
}  // namespace velmar
