// The dispatcher with a fake application context.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "catalogue/dispatcher.hpp"

namespace velmar::catalogue {
namespace {

using namespace std::chrono_literals;

// Gives the dispatcher a working runtime, so tasks really cross to worker threads, while emit
// drops its event: a body that emits leaves no trace a test here could check.
class FakeContext : public CommandContext {
 public:
  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return runtime_; }
  void emit(std::string_view, Json, EventTarget) override {}

 private:
  StateRegistry states_;
  // Declared after states_, so it is destroyed first, before the states that a running body may
  // still use.
  Runtime runtime_{2, 1};
};

// Answers in arrival order, with the thread each came from.
class Answers {
 public:
  // The returned callback keeps a bare pointer to this object, so it must not be called once
  // Answers is gone. It may run on any thread: the entry is stored under the lock, with the id of
  // the thread that makes the call.
  Responder responder(std::string tag) {
    return [this, tag = std::move(tag)](Answer a) {
      std::lock_guard lock(mutex_);
      got_.push_back({tag, std::this_thread::get_id(), std::move(a)});
      cv_.notify_all();
    };
  }
  // Counts answers that came before the call too, because the predicate is tested before any
  // sleep. Returns false when fewer than n have come after 30 s, so a lost answer fails the test
  // instead of hanging it.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 30s, [&] { return got_.size() >= n; });
  }
  struct Entry {
    std::string tag;
    std::thread::id thread;
    Answer answer;
  };
  // Hands out the vector without the lock, so no answer may still be on its way: a push_back on a
  // worker could move the entries under the reader. Main-thread commands need no wait, since they
  // answer inside dispatch.
  std::vector<Entry>& entries() { return got_; }  // read after wait_for

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Entry> got_;
};

Request request(std::string name, nlohmann::json payload = nlohmann::json::object()) {
  return Request{std::move(name), Payload{std::move(payload), false}, "main"};
}

class DispatcherTest : public ::testing::Test {
 protected:
  HandlerTable handlers;
  Answers answers;
  // Declared last: its runtime joins the workers before the rest goes.
  FakeContext context;
};

// A refused name returns false and leaves the responder uncalled. Matching is case-sensitive:
// Update_status is refused, though update_status is taken in the next test.
TEST_F(DispatcherTest, UnknownNameIsNotTaken) {
  Dispatcher d(handlers, context);
  EXPECT_FALSE(d.dispatch(request("no_such_command"), answers.responder("x")));
  EXPECT_FALSE(d.dispatch(request("Update_status"), answers.responder("x")));
  EXPECT_TRUE(answers.entries().empty());
}

// A known name without a body is still taken: dispatch returns true, and the caller learns of the
// gap from the answer.
TEST_F(DispatcherTest, MainThreadCommandWithoutBodyAnswersUnsupportedAtOnce) {
  Dispatcher d(handlers, context);
  ASSERT_TRUE(d.dispatch(request("update_status"), answers.responder("a")));
  ASSERT_EQ(answers.entries().size(), 1u);  // before dispatch returned
  const Answer& a = answers.entries()[0].answer;
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), (Json{{"code", "unsupported"}, {"message", "update_status is not available in this build"}}));
}

TEST_F(DispatcherTest, MainThreadBodyRunsWithDecodedArguments) {
  handlers.main_thread(CommandId::mcp_respond, [](CommandContext&, const CommandArgs& args) -> Answer {
    // Echoes the arguments, so that the answer shows how they were decoded: the explicit null sent
    // for result counts as absent, and has gives false.
    return Json{{"id", args.text("id")}, {"epoch", args.unsigned_int("epoch")}, {"result", args.has("result")}};
  });
  Dispatcher d(handlers, context);
  ASSERT_TRUE(d.dispatch(request("mcp_respond", {{"id", "r1"}, {"epoch", 9}, {"result", nullptr}}),
                         answers.responder("a")));
  ASSERT_EQ(answers.entries().size(), 1u);
  ASSERT_TRUE(answers.entries()[0].answer.ok());
  EXPECT_EQ(answers.entries()[0].answer.value(), (Json{{"id", "r1"}, {"epoch", 9}, {"result", false}}));

  // A decoding failure of a main-thread command is a text, sent at once.
  ASSERT_TRUE(d.dispatch(request("mcp_respond", {{"id", "r1"}}), answers.responder("b")));
  ASSERT_EQ(answers.entries().size(), 2u);
  EXPECT_EQ(answers.entries()[1].answer.error(),
            "invalid args `epoch` for command `mcp_respond`: command mcp_respond missing required key epoch");
}

TEST_F(DispatcherTest, TaskDecodingFailureArrivesThroughTheTask) {
  bool ran = false;
  // Task bodies take CommandArgs by value, which puts the arguments in the coroutine frame, where
  // they outlast a suspension. A main-thread body returns its answer directly and can do with a
  // reference.
  handlers.task(CommandId::read_text_file_with_revision,
                [&ran](CommandContext&, CommandArgs) -> boost::asio::awaitable<Answer> {
                  ran = true;
                  co_return Json(nullptr);
                });
  Dispatcher d(handlers, context);
  ASSERT_TRUE(d.dispatch(request("read_text_file_with_revision"), answers.responder("a")));
  ASSERT_TRUE(answers.wait_for(1));
  const auto& e = answers.entries()[0];
  // A different thread shows that the error did not come back from inside dispatch.
  EXPECT_NE(e.thread, std::this_thread::get_id());
  EXPECT_EQ(e.answer.error(),
            "invalid args `path` for command `read_text_file_with_revision`: "
            "command read_text_file_with_revision missing required key path");
  EXPECT_FALSE(ran);
}

// A body that throws, whatever it throws, still answers: an io_error named
// after the command, from the thread the body ran on.
TEST_F(DispatcherTest, BodiesThatThrowAnswerAnError) {
  handlers.main_thread(CommandId::update_status, [](CommandContext&, const CommandArgs& args) -> Answer {
    return Json(args.json("missing").get<std::string>());  // a JSON type error
  });
  handlers.main_thread(CommandId::release_smoke_probe, [](CommandContext&, const CommandArgs&) -> Answer {
    throw 5;
  });
  handlers.task(CommandId::update_check, [](CommandContext&, CommandArgs) -> boost::asio::awaitable<Answer> {
    throw std::runtime_error("broken");
    // Never reached, but it is what makes the lambda a coroutine. Without it the throw would leave
    // the plain call that should create the awaitable, and not the awaited body.
    co_return Json(nullptr);
  });
  handlers.task(CommandId::path_exists_v2, [](CommandContext&, CommandArgs) -> boost::asio::awaitable<Answer> {
    throw 5;
    co_return Json(nullptr);
  });
  Dispatcher d(handlers, context);
  for (const char* name : {"update_status", "release_smoke_probe", "update_check", "path_exists_v2"})
    ASSERT_TRUE(d.dispatch(request(name, {{"path", "/a"}}), answers.responder(name)));
  ASSERT_TRUE(answers.wait_for(4));
  // The two tasks may finish in either order, so each entry is matched to its command by its tag,
  // which is the command name, and not by its index.
  for (const auto& e : answers.entries()) {
    ASSERT_FALSE(e.answer.ok()) << e.tag;
    EXPECT_EQ(e.answer.error()["code"], "io_error") << e.tag;
    EXPECT_EQ(e.answer.error()["operation"], e.tag);
    EXPECT_TRUE(e.answer.error()["message"].is_string()) << e.tag;
  }
}

TEST_F(DispatcherTest, PoolCommandWithoutBodyAnswersUnsupportedFromTheTask) {
  Dispatcher d(handlers, context);
  ASSERT_TRUE(d.dispatch(request("path_exists_v2", {{"path", "/a"}}), answers.responder("a")));
  ASSERT_TRUE(answers.wait_for(1));
  EXPECT_EQ(answers.entries()[0].answer.error(),
            (Json{{"code", "unsupported"}, {"message", "path_exists_v2 is not available in this build"}}));
}

TEST_F(DispatcherTest, TasksAnswerInCompletionOrder) {
  // Shared with the bodies and responders, which may outlive this scope by a
  // few instructions on the workers.
  auto second_answered = std::make_shared<std::atomic<bool>>(false);
  // The first waits (bounded) until the second has answered.
  handlers.task(CommandId::update_check,
                [second_answered](CommandContext&, CommandArgs) -> boost::asio::awaitable<Answer> {
                  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
                  // At most 1000 waits of 5 ms, about 5 s, well inside the 30 s of wait_for. If
                  // the second never answers, this task still ends and the test fails on its
                  // expectations. Each co_await gives the worker back, so the second task can run
                  // meanwhile.
                  for (int i = 0; i < 1000 && !*second_answered; ++i) {
                    timer.expires_after(5ms);
                    co_await timer.async_wait(boost::asio::use_awaitable);
                  }
                  co_return Json("slow");
                });
  handlers.task(CommandId::browser_state,
                [](CommandContext&, CommandArgs) -> boost::asio::awaitable<Answer> { co_return Json("fast"); });
  Dispatcher d(handlers, context);
  ASSERT_TRUE(d.dispatch(request("update_check"), answers.responder("first")));
  ASSERT_TRUE(d.dispatch(request("browser_state"), [fast = answers.responder("second"), second_answered](Answer a) {
    // Record first, then raise the flag. The other way round, the first task could wake between
    // the two steps and be stored ahead of this answer.
    fast(std::move(a));
    *second_answered = true;
  }));
  ASSERT_TRUE(answers.wait_for(2));
  EXPECT_EQ(answers.entries()[0].tag, "second");
  EXPECT_EQ(answers.entries()[0].answer.value(), "fast");
  EXPECT_EQ(answers.entries()[1].tag, "first");
  EXPECT_EQ(answers.entries()[1].answer.value(), "slow");
}

}  // namespace
}  // namespace velmar::catalogue
