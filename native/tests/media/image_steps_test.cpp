// A Canvas image step that cannot be joined: imports and whole reads answer
// `cancelled`, information and thumbnails the failure's text; a step that
// finishes answers its own result either way.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "media/image_steps.hpp"
#include "support/running_context.hpp"

namespace velmar {
namespace {

using media::JoinFailure;
using Step = std::function<Result<Json, NativeError>()>;

// Spawns a coroutine on the context's runtime that awaits one image step, and blocks the test's
// thread until the answer arrives through a promise. The table below uses it to compare what each
// join rule makes of a step that throws, fails or succeeds. `ctx` is captured by reference and
// must outlive the coroutine.
catalogue::Answer answer(test::RunningContext& ctx, JoinFailure on_failure, Step step) {
  // Shared because a wait that times out returns while the coroutine may still set the value.
  auto done = std::make_shared<std::promise<catalogue::Answer>>();
  ctx.runtime().spawn([&ctx, on_failure, step, done]() -> boost::asio::awaitable<void> {
    auto answered = co_await media::answer_image_step(ctx, on_failure, step);
    done->set_value(std::move(answered));
  });
  auto future = done->get_future();
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return fail(Json("the step never answered"));
  return future.get();
}

TEST(ImageSteps, AnUnjoinedStepIsAnsweredByItsCommandsRule) {
  test::RunningContext ctx;
  const Step throws = []() -> Result<Json, NativeError> { throw std::runtime_error("decoder crashed"); };
  // An int has no `what()`, so the Invalid rule has no text to pass on and answers with its fixed
  // message.
  const Step throws_other = []() -> Result<Json, NativeError> { throw 7; };
  // An error returned by the step is a finished step: even under the Cancelled rule it keeps its
  // own code and message.
  const Step fails = []() -> Result<Json, NativeError> { return fail(NativeError::invalid("Invalid Canvas image ID")); };
  const Step answers = []() -> Result<Json, NativeError> { return Json{{"id", "x"}}; };
  const struct {
    const char* name;
    JoinFailure on_failure;
    Step step;
    Json error;  // null: answered with {"id": "x"}
  } cases[] = {
      {"import or read, throws", JoinFailure::Cancelled, throws, Json{{"code", "cancelled"}}},
      {"import or read, throws a non-exception", JoinFailure::Cancelled, throws_other, Json{{"code", "cancelled"}}},
      {"info or thumbnail, throws", JoinFailure::Invalid, throws, Json{{"code", "invalid_argument"}, {"message", "decoder crashed"}}},
      {"info or thumbnail, throws a non-exception", JoinFailure::Invalid, throws_other,
       Json{{"code", "invalid_argument"}, {"message", "Canvas image task failed"}}},
      {"the step's own error", JoinFailure::Cancelled, fails, Json{{"code", "invalid_argument"}, {"message", "Invalid Canvas image ID"}}},
      {"the step's own answer", JoinFailure::Cancelled, answers, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = answer(ctx, c.on_failure, c.step);
    // `nullptr` in the table becomes a JSON null, the mark for a case that must succeed.
    if (c.error.is_null()) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r.value(), (Json{{"id", "x"}}));
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace velmar
