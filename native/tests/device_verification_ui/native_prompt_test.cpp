// One sheet request at a time: its numbering, the hand-over to the main
// thread, how the shim's answer becomes an outcome, closing from this side,
// the two-minute waits on a clock the test moves, and the page's question.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "catalogue/dispatcher.hpp"
#include "catalogue/handler_table.hpp"
#include "device_verification_ui/native_prompt.hpp"
#include "device_verification_ui/sheet_commands.hpp"
#include "device_verification_ui/fake_sheet_host.hpp"
#include "support/states_only_context.hpp"

namespace velmar::device_verification_ui {
namespace {

using namespace std::chrono_literals;
using test::FakeSheetHost;
using Kind = NativeUiOutcome::Kind;

constexpr ItemId kId{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef, 0x8a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78};
// The first and last bytes give hex letters at both ends (AB…EF), so changing the case of the text
// really changes it.
constexpr CodeBytes kCode{0xAB, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0xEF};
const std::string kHex = code_hex(kCode);

NativeDialogContent verification_content() {
  return std::move(NativeDialogContent::verification(kId, kCode, "Ana · Laptop\nBo · Phone")).value();
}

// The open request is shared by the whole process, not held by the host: is_open() takes no
// argument, and a request left over from one case would make the next start answer "busy".
class Prompt : public ::testing::Test {
 protected:
  // Prompts local to the test body are already destroyed here, so the closes they posted are
  // waiting in the queue.
  void TearDown() override {
    // Whatever a case left registered ends here, so the next case starts clean.
    host_->run_main();
    EXPECT_FALSE(is_open());
  }

  // The caller must keep the returned prompt: dropping it closes the sheet.
  NativePrompt start() {
    auto prompt = NativePrompt::start(host_, verification_content());
    EXPECT_TRUE(prompt.ok());
    return std::move(prompt).value();
  }
  // Answers the shown sheet the way the shim does.
  void answer(std::int32_t outcome, const char* code, std::int64_t length) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(host_->shown);
    const auto shown = *host_->shown;
    // The sheet is taken away before its callback runs, as in the fake's cancel, so a later cancel
    // for the same id finds nothing and cannot answer twice.
    host_->shown.reset();
    shown.result(shown.request, outcome, code, length);
  }

  // Each test gets a new host, so event counts start at zero, while request numbers run on across
  // tests.
  std::shared_ptr<FakeSheetHost> host_ = std::make_shared<FakeSheetHost>();
};

TEST_F(Prompt, ShowsOnTheMainThreadAndApprovesTheExpectedCode) {
  auto prompt = start();
  EXPECT_TRUE(is_open());
  EXPECT_EQ(host_->event_count(), 1);
  EXPECT_FALSE(host_->shown) << "nothing is shown before the main thread runs";
  EXPECT_EQ(host_->run_main(), 1);
  ASSERT_TRUE(host_->shown);
  EXPECT_EQ(host_->shown->request, prompt.request());
  EXPECT_EQ(host_->shown->kind, 0);
  EXPECT_EQ(host_->shown->text, "Ana · Laptop\nBo · Phone");
  EXPECT_EQ(host_->shown->expected, kHex);
  EXPECT_FALSE(host_->shown->preview);

  std::string lower = kHex;
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  answer(1, lower.c_str(), 64);
  // The request ends inside the shim's callback, before anyone waits; wait() then picks up the
  // outcome already there.
  EXPECT_FALSE(is_open());
  EXPECT_EQ(host_->event_count(), 2);
  const auto outcome = std::move(prompt).wait();
  ASSERT_EQ(outcome.kind, Kind::Approved);
  EXPECT_EQ(outcome.approval->kind, 0);
  EXPECT_EQ(outcome.approval->id, kId);
  EXPECT_EQ(outcome.approval->code, kCode);
}

TEST_F(Prompt, TheShimsAnswerBecomesOneOutcome) {
  std::string changed = kHex;
  // Index 10 is the first digit of the sixth byte, so 06 becomes 16: still 64 valid hex digits,
  // but another code.
  changed[10] = changed[10] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::int32_t outcome;
    std::optional<std::string> code;
    std::int64_t length;
    Kind expected;
  };
  // The outcome number is judged first: 0 cancels even with the right code beside it, and 7 fails
  // even with it. Only 1 together with the expected code approves.
  const Case cases[] = {
      {"the expected code", 1, kHex, 64, Kind::Approved},
      {"one digit changed", 1, changed, 64, Kind::Failed},
      {"63 digits", 1, kHex.substr(1), 63, Kind::Failed},
      {"64 characters that are not hex", 1, kHex.substr(1) + "x", 64, Kind::Failed},
      {"approval without a code", 1, std::nullopt, 0, Kind::Failed},
      {"cancel", 0, std::nullopt, 0, Kind::Cancelled},
      {"cancel that names a code", 0, kHex, 64, Kind::Cancelled},
      {"an outcome the shim never gives", 7, kHex, 64, Kind::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto prompt = start();
    host_->run_main();
    answer(c.outcome, c.code ? c.code->c_str() : nullptr, c.length);
    EXPECT_EQ(std::move(prompt).wait().kind, c.expected);
    host_->run_main();  // the drop's cancel finds no sheet
  }
}

TEST_F(Prompt, OneRequestAtATimeWithIdsNeverReused) {
  auto first = start();
  host_->run_main();
  auto second = NativePrompt::start(host_, verification_content());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().to_json()["code"], "busy");
  EXPECT_EQ(second.error().operation, "Native device verification");
  EXPECT_TRUE(host_->shown) << "the first sheet is unaffected";
  // The refused start sent no event; the count is still the one from the first request.
  EXPECT_EQ(host_->event_count(), 1);

  // A review request is refused the same way.
  auto review = NativeDialogContent::document_inner(kId, kCode, "Company", std::nullopt, 4, std::nullopt);
  EXPECT_FALSE(NativePrompt::start(host_, std::move(review).value()).ok());

  const auto first_id = first.request();
  answer(0, nullptr, 0);
  // The answer alone frees the place, as the first prompt still exists here. The two refused
  // starts used up no number, so the third request gets the one right after the first.
  auto third = start();
  EXPECT_EQ(third.request(), first_id + 1);
}

TEST_F(Prompt, ReviewSheetsGetTheirKindContentAndSecondCode) {
  const CodeBytes other{0x77};
  struct Case {
    std::uint8_t kind;
    std::optional<std::string> details;
    std::optional<CodeBytes> comparison;
  };
  for (const Case& c : {Case{3, "# Received\n", std::nullopt}, Case{9, std::nullopt, other},
                        Case{5, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(int(c.kind));
    auto content = NativeDialogContent::document_inner(kId, kCode, "Company Acme", c.details, c.kind, c.comparison);
    auto prompt = NativePrompt::start(host_, std::move(content).value());
    ASSERT_TRUE(prompt.ok());
    host_->run_main();
    ASSERT_TRUE(host_->shown);
    EXPECT_EQ(host_->shown->kind, c.kind);
    EXPECT_EQ(host_->shown->text, "Company Acme");
    EXPECT_EQ(host_->shown->details, c.details);
    EXPECT_EQ(host_->shown->expected, kHex);
    // Without a second code the shim receives the expected code in its place, so kinds 3 and 5
    // compare against kCode and kind 9 against the other code.
    EXPECT_EQ(host_->shown->comparison, code_hex(c.comparison.value_or(kCode)));
    // The sheet hands back the expected code even when another was typed.
    answer(1, kHex.c_str(), 64);
    const auto outcome = std::move(prompt.value()).wait();
    ASSERT_EQ(outcome.kind, Kind::Approved);
    EXPECT_EQ(outcome.approval->kind, c.kind);
  }
}

TEST_F(Prompt, EndsAtOnceWhenTheSheetCannotBeShown) {
  struct Case {
    const char* name;
    bool has_main;
    bool accepts;
  };
  for (const auto& c : {Case{"no window main", false, true}, Case{"the shim refuses", true, false}}) {
    SCOPED_TRACE(c.name);
    host_->has_main = c.has_main;
    host_->accepts = c.accepts;
    // Starting succeeds in both cases, because the window and the shim are first asked when the
    // posted work runs. The failure therefore arrives as an outcome and not as an error from
    // start.
    auto prompt = start();
    host_->run_main();
    EXPECT_FALSE(is_open());
    EXPECT_EQ(std::move(prompt).wait().kind, Kind::Failed);
  }
}

TEST_F(Prompt, UnreachableMainThreadIsUnavailable) {
  host_->posting = false;
  auto prompt = NativePrompt::start(host_, verification_content());
  ASSERT_FALSE(prompt.ok());
  EXPECT_EQ(prompt.error().message, "The native verification dialog is unavailable. Try again.");
  EXPECT_FALSE(is_open());
  // The request is registered before the work is posted, so a failed post has to undo it; that
  // makes one event for each step.
  EXPECT_EQ(host_->event_count(), 2) << "registered, then ended";
}

TEST_F(Prompt, DroppingThePromptClosesItsSheet) {
  {
    auto prompt = start();
    host_->run_main();
    ASSERT_TRUE(host_->shown);
  }
  // The drop only posts the cancel. The request stays open until the sheet answers 0, so no other
  // sheet can start while this one may still be on screen.
  EXPECT_TRUE(is_open()) << "the close waits for the main thread";
  host_->run_main();
  EXPECT_FALSE(host_->shown);
  EXPECT_FALSE(is_open());
  EXPECT_EQ(host_->event_count(), 2);
}

TEST_F(Prompt, DroppedBeforeTheMainThreadRanShowsNothing) {
  { auto prompt = start(); }
  // The work that shows the sheet was still queued when the prompt was dropped; once the queue is
  // empty, no sheet is left and the request has ended.
  host_->run_main();
  EXPECT_FALSE(host_->shown);
  EXPECT_FALSE(is_open());
}

TEST_F(Prompt, FinishForAnotherRequestChangesNothing) {
  auto prompt = start();
  host_->run_main();
  // Both ways in, the direct one and the shim's callback, compare the request number first, so a
  // stale answer cannot end the current request.
  finish(prompt.request() + 1000, 1, kCode);
  completed(prompt.request() + 1000, 0, nullptr, 0);
  EXPECT_TRUE(is_open());
  EXPECT_EQ(host_->event_count(), 1);
}

TEST_F(Prompt, WaitGivesUpAfterTwoMinutesAndClosesTheSheet) {
  ManualClock clock;
  auto prompt = start();
  host_->run_main();
  auto waiting = std::async(std::launch::async, [&] { return std::move(prompt).wait(clock); });
  // The clock may move only once the waiter is parked on it; moved earlier, the time would pass
  // before the wait began.
  ASSERT_TRUE(clock.wait_parked(1));
  EXPECT_EQ(clock.advance(119s).ended, 0u);
  // 119 s and 1 s make the full 120 s, and this step ends the one parked wait.
  EXPECT_EQ(clock.advance(1s).ended, 1u);
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get().kind, Kind::Failed);
  host_->run_main();
  EXPECT_FALSE(host_->shown) << "the sheet was closed";
  EXPECT_FALSE(is_open());
}

TEST_F(Prompt, WaitBeforeTheLimitTakesTheAnswer) {
  ManualClock clock;
  auto prompt = start();
  host_->run_main();
  auto waiting = std::async(std::launch::async, [&] { return std::move(prompt).wait(clock); });
  ASSERT_TRUE(clock.wait_parked(1));
  clock.advance(119s);
  // The answer wakes the waiter by itself; the manual clock stays at 119 s.
  answer(1, kHex.c_str(), 64);
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get().kind, Kind::Approved);
}

TEST_F(Prompt, OwnedWaitClosesTheSheetOnItsCancelOrAfterTwoMinutes) {
  struct Case {
    const char* name;
    bool cancel;
    std::chrono::seconds moved;
  };
  for (const auto& c : {Case{"the caller cancels", true, 0s}, Case{"two minutes pass", false, 120s}}) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto prompt = start();
    host_->run_main();
    auto waiting = std::async(std::launch::async, [&] { return std::move(prompt).wait_owned(flag, clock); });
    // The owned wait wakes every 25 ms to look at its flag. The cancel case first moves one such
    // step with the flag unset; the other moves 119.975 s. Being parked a second time proves that
    // it woke and went on waiting.
    ASSERT_TRUE(clock.wait_parked(1));
    // Not yet: one wake-up short of the limit, nothing is closed.
    clock.advance(c.moved == 0s ? 25ms : c.moved - 25ms);
    ASSERT_TRUE(clock.wait_parked(2));
    EXPECT_TRUE(host_->cancels.empty());
    if (c.cancel) flag->store(true);
    const auto parked = clock.parked();
    clock.advance(25ms);
    // After asking for the close it parks again instead of returning, so the cancel is certain to
    // be queued before the main thread runs.
    ASSERT_TRUE(clock.wait_parked(parked + 1));
    EXPECT_EQ(host_->run_main(), 1) << "one cancel posted";
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    // Here two minutes also end as Cancelled, because the wait takes the closed sheet's own
    // answer; plain wait() gives Failed at the same limit.
    EXPECT_EQ(waiting.get().kind, Kind::Cancelled);
    // The host serves both cases, and the next one expects an empty list before its limit.
    host_->cancels.clear();
  }
}

TEST_F(Prompt, OwnedWaitEndsEvenWhenTheClosedSheetNeverAnswers) {
  ManualClock clock;
  // The fake now records the cancel but keeps the sheet shown and sends no answer.
  host_->answers_cancel = false;
  auto flag = std::make_shared<std::atomic<bool>>(true);
  auto prompt = start();
  // Noted now, because the waiting thread uses up the prompt.
  const auto request = prompt.request();
  host_->run_main();
  auto waiting = std::async(std::launch::async, [&] { return std::move(prompt).wait_owned(flag, clock); });
  ASSERT_TRUE(clock.wait_parked(1));
  clock.advance(25ms);
  ASSERT_TRUE(clock.wait_parked(2));
  host_->run_main();
  EXPECT_EQ(host_->cancels.size(), 1u);
  // Still waiting for the sheet's answer just before the bound.
  clock.advance(5s - 25ms);
  ASSERT_TRUE(clock.wait_parked(3));
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  clock.advance(25ms);
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  // Failed rather than Cancelled, since no answer came from the sheet.
  EXPECT_EQ(waiting.get().kind, Kind::Failed);
  // The sheet answers late; the request then ends as usual.
  host_->answers_cancel = true;
  // Called directly, with the saved number, to deliver the missing 0; TearDown then expects no
  // open request.
  host_->cancel(request);
}

// Through the dispatcher, as the page's request arrives: the calling window
// comes from the request, never from the payload.
catalogue::Answer ask_open(const std::string& window, Json payload = Json::object()) {
  catalogue::HandlerTable table;
  register_device_verification_ui_handlers(table);
  velmar::test::StatesOnlyContext ctx;
  catalogue::Dispatcher dispatcher(table, ctx);
  std::optional<catalogue::Answer> answer;
  EXPECT_TRUE(dispatcher.dispatch(
      catalogue::Request{"cloud_device_verification_ui_open", catalogue::Payload{std::move(payload), false}, window},
      [&](catalogue::Answer a) { answer.emplace(std::move(a)); }));
  return answer ? std::move(*answer) : catalogue::Answer(fail(Json("no answer")));
}

TEST(SheetCommand, AnswersOnlyTheMainWindow) {
  // The second payload claims to be "main" and is refused all the same.
  for (const auto& [window, payload] : {std::pair<std::string, Json>{"browser-controls", Json::object()},
                                        {"browser-controls", Json{{"window", "main"}}}}) {
    auto other = ask_open(window, payload);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error()["code"], "invalid_argument");
    EXPECT_EQ(other.error()["message"], "Account controls belong to the main app.");
  }
  EXPECT_EQ(ask_open("main").value(), Json(false));
  auto host = std::make_shared<FakeSheetHost>();
  {
    auto prompt = NativePrompt::start(host, verification_content());
    ASSERT_TRUE(prompt.ok());
    EXPECT_EQ(ask_open("main").value(), Json(true));
  }
  // Runs the close that the dropped prompt posted; until then the command would still answer true.
  host->run_main();
  EXPECT_EQ(ask_open("main").value(), Json(false));
}

}  // namespace
}  // namespace velmar::device_verification_ui
