/*
 * Drives a store of per-service consent through asking, answering, timing out, withdrawal and
 * reloading from disk, then checks through the dispatcher which window may answer. A request
 * blocks, so the fixture tests run it on a second thread. The test thread waits until that request
 * is parked on the manual clock, reads the recorded question, and then answers it, advances time
 * or withdraws it. Reading the question sooner could find nothing recorded yet.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>

#include "catalogue/dispatcher.hpp"
#include "services/access/page_consent.hpp"
#include "support/running_context.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

using bridge::AccessState;
using bridge::PersonalService;

class PageConsentTest : public ::testing::Test {
 protected:
  PageConsentTest()
      : consent(dir.path(), [this](Json payload) {
          std::lock_guard hold(lock);
          asked.push_back(std::move(payload));
        }, clock) {}

  // Reads the whole file as raw text so that tests can compare its exact layout; a file that does
  // not exist gives an empty string.
  std::string kept() {
    std::ifstream in(dir / services::kServiceAccessFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Returns a copy taken under the lock, because the callback may be appending on the requesting
  // thread. Null when nothing has been asked.
  Json last_question() {
    std::lock_guard hold(lock);
    return asked.empty() ? Json() : asked.back();
  }

  // Declaration order matters: consent comes last, so it is built after the directory, clock,
  // mutex and list that it and its callback use, and is destroyed before them.
  test::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::mutex lock;
  std::vector<Json> asked;
  services::PageConsent consent;
};

TEST_F(PageConsentTest, AnAnswerIsKeptAndNotAskedAgain) {
  EXPECT_EQ(consent.state(PersonalService::Calendar), AccessState::NotDetermined);
  auto granted = std::async(std::launch::async, [&] { return consent.request(PersonalService::Calendar); });
  ASSERT_TRUE(clock->wait_parked(1));
  Json question = last_question();
  EXPECT_EQ(question["service"], "calendar");
  EXPECT_FALSE(consent.answer("no-such-question", false));
  EXPECT_TRUE(consent.answer(question["requestId"], true));
  EXPECT_FALSE(consent.answer(question["requestId"], false));  // answered once
  EXPECT_TRUE(granted.get());
  EXPECT_EQ(consent.state(PersonalService::Calendar), AccessState::Authorized);
  EXPECT_EQ(consent.state(PersonalService::Contacts), AccessState::NotDetermined);

  auto refused = std::async(std::launch::async, [&] { return consent.request(PersonalService::Contacts); });
  // The first request has already returned, so 2 counts both waits so far rather than requests
  // still waiting.
  ASSERT_TRUE(clock->wait_parked(2));
  EXPECT_TRUE(consent.answer(last_question()["requestId"], false));
  EXPECT_FALSE(refused.get());
  EXPECT_EQ(kept(), "{\n  \"calendar\": \"authorized\",\n  \"contacts\": \"denied\"\n}\n");

  // Decided: no new question, and a new process reads the same answers.
  EXPECT_TRUE(consent.request(PersonalService::Calendar));
  // Both services are decided, so these calls return on the test thread itself; a new question
  // here would block with nobody to answer it.
  EXPECT_FALSE(consent.request(PersonalService::Contacts));
  EXPECT_EQ(asked.size(), 2u);
  services::PageConsent later(dir.path(), [](Json) {}, clock);
  EXPECT_EQ(later.state(PersonalService::Contacts), AccessState::Denied);
}

TEST_F(PageConsentTest, AnUnansweredQuestionRefusesAfter120SecondsAndDecidesNothing) {
  auto answer = std::async(std::launch::async, [&] { return consent.request(PersonalService::Contacts); });
  ASSERT_TRUE(clock->wait_parked(1));
  // 119 s leaves the question open and one more second reaches the limit of 120 s exactly. The
  // zero wait below only polls the future.
  clock->advance(std::chrono::seconds(119));
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  clock->advance(std::chrono::seconds(1));
  EXPECT_FALSE(answer.get());
  EXPECT_FALSE(consent.answer(last_question()["requestId"], true));  // too late
  EXPECT_EQ(consent.state(PersonalService::Contacts), AccessState::NotDetermined);
  EXPECT_FALSE(std::filesystem::exists(dir / services::kServiceAccessFile));
}

TEST_F(PageConsentTest, AQuestionToAPageThatIsGoneEndsAtOnceAndDecidesNothing) {
  auto answer = std::async(std::launch::async, [&] { return consent.request(PersonalService::Calendar); });
  ASSERT_TRUE(clock->wait_parked(1));
  // The clock is not moved here, so the refusal comes from the withdrawal and not from the time
  // limit.
  consent.withdraw_pending();
  EXPECT_FALSE(answer.get());
  EXPECT_FALSE(consent.answer(last_question()["requestId"], true));
  EXPECT_EQ(consent.state(PersonalService::Calendar), AccessState::NotDetermined);
}

TEST_F(PageConsentTest, ADamagedFileDecidesNothing) {
  // The closing brace is missing, so the text is not valid JSON. The temporary stream closes at
  // the end of the statement, which puts the text on disk before the state is read.
  std::ofstream(dir / services::kServiceAccessFile) << "{\"calendar\": \"authorized\"";
  EXPECT_EQ(consent.state(PersonalService::Calendar), AccessState::NotDetermined);
}

// Consent to personal data is given only in the application's own window.
TEST(ServiceAccessAnswer, ComesOnlyFromTheMainWindow) {
  test::RunningContext ctx;
  test::TempDir dir;
  auto consent = ctx.states().manage(std::make_shared<services::PageConsent>(dir.path(), [](Json) {}));
  catalogue::HandlerTable table;
  services::register_service_access_handlers(table);
  catalogue::Dispatcher dispatcher(table, ctx);
  for (const char* window : {"browser-popup", "main"}) {
    std::optional<catalogue::Answer> answer;
    dispatcher.dispatch(catalogue::Request{"answer_service_access",
                                           catalogue::Payload{Json{{"requestId", "1"}, {"allow", true}}, false}, window},
                        [&](catalogue::Answer a) { answer.emplace(std::move(a)); });
    ASSERT_TRUE(answer) << window;  // a main-thread command answers at once
    if (std::string(window) == "main") {
      // The first star opens the optional and the second the answer, leaving the JSON value false:
      // the command succeeded but matched no question.
      EXPECT_EQ(**answer, false);  // no such question pending
    } else {
      ASSERT_FALSE(*answer);
      EXPECT_EQ(answer->error()["message"], "Access answers belong to the main webview");
    }
  }
}

}  // namespace
}  // namespace velmar
