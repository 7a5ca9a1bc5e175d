/*
 * Sends calendar commands to a service whose bridge is scripted and whose clock moves only when a
 * test advances it. A payload is first checked, then the work takes one of a few slots and calls
 * the bridge, and the returned text is read as an error, a plain word or JSON. The script sets
 * what the bridge answers, whether it stalls or throws, and counts its calls and freed texts.
 * Tests use those counts to show how far a command got.
 */
#include <gtest/gtest.h>

#include "services/calendar/calendar_service.hpp"
#include "services/service_calls.hpp"

namespace velmar {
namespace {

using test::ServiceCalls;

// The defaults are acceptable, so a case changes only the value it is about.
Json fetch(std::string start, std::string end, std::string zone = "Europe/Berlin", Json ids = Json::array({"cal"})) {
  return {{"calendarIds", std::move(ids)}, {"startDate", std::move(start)}, {"endDate", std::move(end)}, {"timezone", std::move(zone)}};
}

// Keys in extra replace the defaults of the same name and add the rest, such as eventId for an
// update.
Json event(Json extra = Json::object()) {
  Json e{{"title", "Standup"}, {"startDate", "2026-03-01"}, {"endDate", "2026-03-01"}, {"isAllDay", true}, {"timezone", "UTC"}};
  e.update(extra);
  return e;
}

// The clock is a member and so exists before the constructor body hands it to the service; the
// base class supplies ctx earlier still.
class CalendarCommands : public ::testing::Test, public ServiceCalls {
 protected:
  CalendarCommands() { ctx.states().manage(std::make_shared<services::CalendarService>(test::scripted_calendar(), clock)); }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

struct Refusal {
  const char* command;
  Json payload;
  const char* message;
};

// Several cases are wrong in two ways to pin the order of checks. With dates "a" and "b" the
// complaint is about the zone or the IDs, so these are checked before the dates are parsed; an
// update with a bad zone and an empty ID reports the zone. From 1 March to 2 May is exactly 62
// days, so even half a second more is refused, and an end equal to the start is refused too.
TEST_F(CalendarCommands, RefusesBadValuesBeforeTheBridge) {
  // 7 + 122 = 129 bytes, one over the limit.
  const std::string long_zone = "Europe/" + std::string(122, 'x');
  Json many_ids = Json::array();
  for (int i = 0; i < 129; ++i) many_ids.push_back("id" + std::to_string(i));
  const Refusal cases[] = {
      {"fetch_events", fetch("2026-03-01T00:00:00Z", "2026-03-01T00:00:00Z"), "Calendar fetch end date must be after the start date"},
      {"fetch_events", fetch("2026-03-01T00:00:00Z", "2026-05-02T00:00:01Z"), "Calendar fetch range cannot exceed 62 days"},
      {"fetch_events", fetch("2026-03-01T00:00:00Z", "2026-05-02T00:00:00.5Z"), "Calendar fetch range cannot exceed 62 days"},
      {"fetch_events", fetch("2026-03-01", "2026-03-02T00:00:00Z"), "Calendar fetch start date must be RFC 3339"},
      {"fetch_events", fetch("2026-03-01T00:00:00Z", "2026-03-02T00:00:00"), "Calendar fetch end date must be RFC 3339"},
      {"fetch_events", fetch("2026-02-30T00:00:00Z", "2026-03-02T00:00:00Z"), "Calendar fetch start date must be RFC 3339"},
      {"fetch_events", fetch("2026-03-01T00:00:00Z", "", "UTC"), "Calendar start and end dates are required"},
      {"fetch_events", fetch(std::string(129, '2'), "x"), "Calendar start date exceeds 128 bytes"},
      {"fetch_events", fetch("a", "b", "utc"), "Calendar timezone must be an explicit IANA timezone"},
      {"fetch_events", fetch("a", "b", "CET"), "Calendar timezone must be an explicit IANA timezone"},
      {"fetch_events", fetch("a", "b", ""), "Calendar timezone must be an explicit IANA timezone"},
      {"fetch_events", fetch("a", "b", long_zone), "Calendar timezone exceeds 128 bytes"},
      {"fetch_events", fetch("a", "b", "UTC", many_ids), "Calendar fetch is limited to 128 calendar IDs"},
      {"fetch_events", fetch("a", "b", "UTC", {std::string(1025, 'i')}), "Calendar ID exceeds 1024 bytes"},
      {"create_calendar_event", event({{"notes", std::string(65537, 'n')}}), "Calendar event notes exceeds 65536 bytes"},
      {"create_calendar_event", event({{"title", std::string("a\0b", 3)}}), "Calendar event title contains an invalid null byte"},
      {"create_calendar_event", event({{"location", std::string(2049, 'l')}}), "Calendar event location exceeds 2048 bytes"},
      {"update_calendar_event", event({{"eventId", ""}, {"timezone", "CET"}}), "Calendar timezone must be an explicit IANA timezone"},
      {"update_calendar_event", event({{"eventId", ""}}), "Calendar event ID is required"},
      {"update_calendar_event", event({{"eventId", std::string(2049, 'e')}}), "Calendar event ID exceeds 2048 bytes"},
      {"delete_calendar_event", {{"eventId", ""}}, "Calendar event ID is required"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.payload);
    ASSERT_FALSE(answer) << c.message;
    EXPECT_EQ(answer.error()["code"], "invalid_argument") << c.message;
    EXPECT_EQ(answer.error()["message"], c.message);
  }
  // Checked once after the whole table, so no refused payload may have reached the bridge.
  EXPECT_EQ(script.calls, 0);
}

// 10:00 at +01:00 is 09:00 UTC, half an hour before the end, although its text sorts after 09:30.
// "Not/AZone" passes because the command does not look the name up, and an empty ID list and a
// null calendarId are accepted.
TEST_F(CalendarCommands, PassesValuesAtTheirLimitsToTheBridge) {
  script.answer = "[]";
  const Json accepted[] = {
      fetch("2026-03-01T00:00:00Z", "2026-05-02T00:00:00Z"),                   // exactly 62 days
      fetch("2026-03-01T10:00:00+01:00", "2026-03-01T09:30:00Z", "UTC"),     // instants, not texts
      fetch("2026-03-01T10:00:00.25Z", "2026-03-01T10:00:00.5Z", "GMT"),
      fetch("2026-03-01T00:00:00Z", "2026-03-02T00:00:00Z", "Not/AZone", Json::array()),
  };
  for (const auto& payload : accepted) EXPECT_TRUE(call("fetch_events", payload)) << payload.dump();
  script.answer = "new-id";
  EXPECT_TRUE(call("create_calendar_event", event({{"notes", std::string(65536, 'n')}, {"calendarId", nullptr}})));
  // Four fetches and one creation.
  EXPECT_EQ(script.calls, 5);
}

// Only a lower-case "error:" prefix, looked for after trimming, marks a failure; "Error:" is
// ordinary text. JSON is read strictly: a number in place of a boolean, a repeated key or a
// missing endDate is refused, while an unknown key is dropped. An absent location and a null notes
// both come back as null. For deletion and update, text that is not an error means success with a
// null value.
TEST_F(CalendarCommands, ReadsTheBridgesAnswers) {
  struct Case {
    // An empty optional makes the bridge return a null pointer rather than an empty text.
    std::optional<std::string> answer;
    const char* command;
    Json expected;                 // the value, when the answer is a success
    const char* operation = "";    // else the io_error's operation...
    const char* message = nullptr; // ...and message (null: the JSON reader's own words)
  };
  const Case cases[] = {
      {"  authorized\n", "check_calendar_authorization", "authorized"},
      {"Error: this is a name", "check_calendar_authorization", "Error: this is a name"},
      {"\t error: calendar access denied  ", "fetch_calendars", nullptr, "Calendar list", "calendar access denied"},
      {std::nullopt, "check_calendar_authorization", nullptr, "Calendar authorization", "calendar bridge returned no data"},
      {std::nullopt, "delete_calendar_event", nullptr, "Calendar event deletion", "calendar bridge returned no data"},
      {"not json", "fetch_calendars", nullptr, "Decode Calendar list"},
      {R"([{"id":"a","title":"A","color":"#FF0000","source":"S","allowsModifications":1}])", "fetch_calendars", nullptr,
       "Decode Calendar list"},
      {R"([{"id":"a","id":"b","title":"A","color":"#FF0000","source":"S","allowsModifications":true}])", "fetch_calendars",
       nullptr, "Decode Calendar list"},
      {R"([{"id":"e","title":"T","startDate":"s","isAllDay":false,"calendarId":"c","calendarColor":"#FF0000"}])",
       "fetch_events", nullptr, "Decode Calendar events"},
      {R"([{"source":"S","extra":1,"allowsModifications":false,"color":"#888888","title":"A","id":"a"}])", "fetch_calendars",
       Json::parse(R"([{"id":"a","title":"A","color":"#888888","source":"S","allowsModifications":false}])")},
      {R"([{"id":"e","title":"T","startDate":"s","endDate":"e","isAllDay":false,"calendarId":"c","calendarColor":"#FF0000","notes":null}])",
       "fetch_events",
       Json::parse(R"([{"id":"e","title":"T","startDate":"s","endDate":"e","isAllDay":false,"location":null,"notes":null,"calendarId":"c","calendarColor":"#FF0000"}])")},
      {"ok", "delete_calendar_event", nullptr},
      {"anything but a failure", "update_calendar_event", nullptr},
  };
  const int before = script.freed;
  int returned = 0;
  for (const auto& c : cases) {
    script.answer = c.answer;
    // A null answer has nothing to free, so only real texts are counted.
    returned += c.answer.has_value();
    const std::string command = c.command;
    // Each command gets a payload that passes the checks, so the outcome depends on the bridge's
    // answer alone.
    Json payload = Json::object();
    if (command == "fetch_events") payload = fetch("2026-03-01T00:00:00Z", "2026-03-02T00:00:00Z");
    if (command == "delete_calendar_event") payload = {{"eventId", "e"}};
    if (command == "update_calendar_event") payload = event({{"eventId", "e"}});
    auto answer = call(command, payload);
    // An empty operation marks a case that must succeed.
    if (*c.operation) {
      ASSERT_FALSE(answer) << command << " " << c.answer.value_or("NULL");
      EXPECT_EQ(answer.error()["code"], "io_error");
      EXPECT_EQ(answer.error()["operation"], c.operation);
      EXPECT_TRUE(answer.error()["path"].is_null());
      if (c.message) {
        EXPECT_EQ(answer.error()["message"], c.message);
      }
      continue;
    }
    ASSERT_TRUE(answer) << command << " " << answer.error().dump();
    EXPECT_EQ(*answer, c.expected) << command;
  }
  // Every text the bridge returned was freed once, failures included.
  EXPECT_EQ(script.freed - before, returned);
}

TEST_F(CalendarCommands, FourWaitForAStalledBridgeAndTheFifthIsBusy) {
  script.hold();
  std::vector<std::shared_ptr<test::Pending>> waiting;
  for (int i = 0; i < 4; ++i) waiting.push_back(start("fetch_calendars"));
  // All four must be waiting on the clock before the fifth call, or a slot might still be free,
  // and before time moves, so that their waits are measured from the start.
  ASSERT_TRUE(clock->wait_parked(4));
  auto fifth = call("delete_calendar_event", {{"eventId", "e"}});
  ASSERT_FALSE(fifth);
  EXPECT_EQ(fifth.error(), Json::parse(R"({"code":"busy","operation":"Calendar event deletion"})"));
  clock->advance(std::chrono::seconds(119));
  // Moving the clock wakes the waiters. Once they are parked again they have seen 119 seconds and
  // gone on waiting, so finding no answer now means something.
  ASSERT_TRUE(clock->wait_parked(4));
  for (auto& w : waiting) EXPECT_FALSE(w->arrived());
  // This makes 120 seconds in total, which is the limit.
  clock->advance(std::chrono::seconds(1));
  for (auto& w : waiting) {
    auto answer = w->wait();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), Json::parse(R"({"code":"calendar_timeout","operation":"Calendar list"})"));
  }
  // The timed-out works still hold their slots until the bridge returns.
  EXPECT_FALSE(call("check_calendar_authorization"));
  // Set before the release, so that calls admitted afterwards read this answer.
  script.answer = "authorized";
  script.release();
  auto admitted = [&] { return call("check_calendar_authorization"); };
  catalogue::Answer later = admitted();
  // The four drain one by one.
  for (int i = 0; i < 30000 && !later; ++i) {
    // A real pause, because the released works finish on their own threads and not by the manual
    // clock. The loop is bounded, so a slot that is never returned fails the test instead of
    // hanging it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    later = admitted();
  }
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, "authorized");
}

// After one exception inside the bridge, later commands are refused even though the bridge would
// answer again, and this holds for commands other than the one that failed.
TEST_F(CalendarCommands, AFaultInsideTheBridgePoisonsTheLockForGood) {
  script.throws = true;
  auto crashed = call("fetch_calendars");
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error()["operation"], "Calendar list");
  script.throws = false;
  script.answer = "authorized";
  // Taken after the crash, so an unchanged count below shows that the refused commands never
  // entered the bridge.
  const int calls = script.calls;
  for (const char* command : {"check_calendar_authorization", "request_calendar_access", "fetch_calendars"}) {
    auto answer = call(command);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error()["message"], "Calendar operation lock is poisoned") << command;
  }
  EXPECT_EQ(script.calls, calls);
  // The crashed work gave its slot back.
  EXPECT_EQ(ctx.states().try_get<services::CalendarService>()->admitted.load(), 0u);
}

// The user leaves the access question unanswered: the command's own wait
// ends first, with its own label.
TEST_F(CalendarCommands, AnUnansweredAccessRequestTimesOut) {
  script.hold();
  auto asked = start("request_calendar_access");
  // The request has to be waiting before the clock moves, otherwise the 120 seconds would pass
  // before its wait began.
  ASSERT_TRUE(clock->wait_parked(1));
  clock->advance(std::chrono::seconds(120));
  auto answer = asked->wait();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), Json::parse(R"({"code":"calendar_timeout","operation":"Calendar access request"})"));
}

}  // namespace
}  // namespace velmar
