// Every catalogue command, sent every kind of wrong value for each declared
// key, answers an error naming that key; no body fault ends the process.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/app.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/dispatcher.hpp"
#include "catalogue/hostile_values.hpp"
#include "support/running_context.hpp"

namespace velmar::catalogue {
namespace {

// Collects answers from any thread.
class Answers {
 public:
  Responder responder(std::string expect) {
    return [this, expect = std::move(expect)](Answer a) {
      std::lock_guard lock(mutex_);
      got_.emplace_back(expect, std::move(a));
      cv_.notify_all();
    };
  }
  std::vector<std::pair<std::string, Answer>> wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return got_.size() >= n; });
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, Answer>> got_;
};

TEST(HostileArgs, EveryCommandRefusesEveryWrongKindOfValueForEachKey) {
  HandlerTable handlers;
  app::register_command_handlers(handlers);
  Answers answers;
  test::RunningContext context;
  Dispatcher dispatcher(handlers, context);
  std::size_t sent = 0;
  for (const CommandEntry& entry : commands()) {
    for (const ArgEntry& arg : entry.args) {
      for (const auto& value : test::hostile_values()) {
        // Only values of another kind are sure to stop at the decoder; the
        // others could run a real body.
        if (test::same_kind(arg.type, value) || (arg.optional && value.is_null())) continue;
        const std::string expect = "invalid args `" + std::string(arg.key) + "` for command `" +
                                   std::string(entry.name) + "`: ";
        Request request{std::string(entry.name), Payload{test::payload_with(entry, arg.key, value), false}, "main"};
        ASSERT_TRUE(dispatcher.dispatch(std::move(request), answers.responder(expect)));
        ++sent;
      }
    }
  }
  ASSERT_GT(sent, 1000u);
  const auto got = answers.wait_for(sent);
  ASSERT_EQ(got.size(), sent);
  for (const auto& [expect, answer] : got) {
    ASSERT_FALSE(answer.ok()) << expect;
    ASSERT_TRUE(answer.error().is_string()) << expect;
    EXPECT_EQ(answer.error().get<std::string>().rfind(expect, 0), 0u) << answer.error();
  }
}

}  // namespace
}  // namespace velmar::catalogue
