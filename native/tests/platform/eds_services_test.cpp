// The calendar and contacts commands against a private desktop data server.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "bridge/calendar_entries.hpp"
#include "bridge/contacts_entries.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "platform/eds_world.hpp"
#include "platform/service_entries.hpp"
#include "services/calendar/calendar_commands.hpp"
#include "services/calendar/calendar_service.hpp"
#include "services/contacts/contacts_commands.hpp"
#include "services/contacts/contacts_service.hpp"
#include "support/running_context.hpp"

namespace velmar {
namespace {

using test::EdsWorld;

// A test has two routes into the same stores. `call` and `ok` send a command through `table` with
// `ctx`, while `world` puts data in, or reads it back, through clients of its own. GoogleTest
// builds a new fixture for each test, so a test can rely on exact counts, such as one listed event
// after one create.
class EdsServices : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::eds_installed()) GTEST_SKIP() << "the desktop data server is not installed";
    // A failed ASSERT leaves `SetUp` at once and GoogleTest then doesn't run the test body. The
    // bodies can therefore use the world's registry without checking it again. The bus has to be
    // up before any command is sent.
    ASSERT_TRUE(world.start());
    consent(bridge::AccessState::Authorized);
    ctx.states().manage(std::make_shared<services::CalendarService>(desktop_calendar_entries()));
    ctx.states().manage(std::make_shared<services::ContactsService>(desktop_contacts_entries()));
    services::register_calendar_handlers(table);
    services::register_contacts_handlers(table);
  }

  // The fixed answer serves both questions: `Denied` is reported as the state and also makes a
  // request return false, with nobody asked. A test may call this again midway to change the
  // answer, and the world's destructor clears it.
  void consent(bridge::AccessState state) { bridge::install_service_consent(std::make_shared<test::FixedConsent>(state)); }

  // This hands back the answer whether it succeeded or not, so tests that expect a refusal use it
  // and read `error()`.
  catalogue::Answer call(const std::string& name, Json payload = Json::object()) {
    return test::dispatch_and_wait(table, ctx, name, std::move(payload));
  }

  // GoogleTest's ASSERT macros need a function that returns void, so a failure is recorded here
  // with EXPECT and a null value is returned. The test then goes on. Comparing that null with
  // `Json(nullptr)` would match, but the recorded failure still fails the test.
  Json ok(const std::string& name, Json payload = Json::object()) {
    auto answer = call(name, std::move(payload));
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error().dump());
    return answer ? *answer : Json();
  }

  // The two bounds carry different offsets because summer time begins inside the range: seven
  // calendar days, but 167 hours. The value is returned afresh, so a test can replace the zone or
  // the calendar ids in its own copy.
  Json berlin_week() {
    return {{"calendarIds", {test::kFixtureCalendar}}, {"startDate", "2026-03-26T00:00:00+01:00"},
            {"endDate", "2026-04-02T00:00:00+02:00"}, {"timezone", "Europe/Berlin"}};
  }

  // What a separate client of the store sees for `uid`; empty when nothing.
  std::string seen_summary(const std::string& uid) {
    auto client = world.calendar_client();
    ICalComponent* comp = nullptr;
    // The null recurrence id asks for the event or series itself and not for one occurrence. A
    // client that can't connect gives the same empty text as a missing event, but the world has
    // then recorded a failure too.
    if (!client || !e_cal_client_get_object_sync(client.get(), uid.c_str(), nullptr, &comp, nullptr, nullptr)) return "";
    // The text belongs to the component, so it is copied into the string before the component is
    // released.
    std::string summary = i_cal_component_get_summary(comp);
    g_object_unref(comp);
    return summary;
  }

  // Members are built in this order and destroyed in reverse. The world sets HOME, the XDG folders
  // and the bus address before the context exists, and it stops the bus after the context and the
  // table are gone.
  EdsWorld world;
  test::RunningContext ctx;
  catalogue::HandlerTable table;
};

TEST_F(EdsServices, ListsTheFixtureCalendarWithItsColour) {
  Json calendars = ok("fetch_calendars");
  Json* fixture = nullptr;
  Json* plain = nullptr;
  // The loop takes references because the addresses of the elements are kept; they stay valid
  // while `calendars` is left unchanged. Looking up by id leaves room for other calendars in the
  // list and for any order.
  for (auto& c : calendars) {
    if (c["id"] == test::kFixtureCalendar) fixture = &c;
    if (c["id"] == test::kPlainCalendar) plain = &c;
  }
  ASSERT_NE(fixture, nullptr) << calendars.dump();
  EXPECT_EQ((*fixture)["title"], "Fixture Calendar");
  // The source file spells this colour `#ff0000`, so the answer is expected in upper case whatever
  // the file uses.
  EXPECT_EQ((*fixture)["color"], "#FF0000");
  EXPECT_EQ((*fixture)["allowsModifications"], true);
  EXPECT_FALSE((*fixture)["source"].get<std::string>().empty());
  ASSERT_NE(plain, nullptr) << calendars.dump();
  // This calendar's source file holds a text that is no colour, and grey is the answer for it.
  EXPECT_EQ((*plain)["color"], "#888888");
}

// A daily 09:00 meeting in Berlin keeps its wall-clock time across the
// change to summer time on 2026-03-29; the offset moves from +01:00 to +02:00.
TEST_F(EdsServices, EventsInARangeAcrossTheChangeToSummerTime) {
  world.add_event(
      "BEGIN:VEVENT\r\nUID:fixture-standup\r\nSUMMARY:Standup\r\nLOCATION:Room 4\r\n"
      "DTSTART;TZID=Europe/Berlin:20260327T090000\r\nDTEND;TZID=Europe/Berlin:20260327T093000\r\n"
      "RRULE:FREQ=DAILY;COUNT=4\r\nEND:VEVENT\r\n");
  world.add_event(
      "BEGIN:VEVENT\r\nUID:fixture-lunch\r\nSUMMARY:Lunch\r\n"
      "DTSTART:20260331T103000Z\r\nDTEND:20260331T113000Z\r\nEND:VEVENT\r\n");
  Json events = ok("fetch_events", berlin_week());
  std::vector<std::string> starts;
  for (const auto& e : events) starts.push_back(e["title"].get<std::string>() + " " + e["startDate"].get<std::string>());
  // Sorting by text makes the comparison independent of the order of the answer. It also puts
  // Lunch on the 31st before the standups that come earlier in time.
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<std::string>{
                        "Lunch 2026-03-31T12:30:00+02:00", "Standup 2026-03-27T09:00:00+01:00",
                        "Standup 2026-03-28T09:00:00+01:00", "Standup 2026-03-29T09:00:00+02:00",
                        "Standup 2026-03-30T09:00:00+02:00"}));
  for (const auto& e : events) {
    EXPECT_EQ(e["calendarId"], test::kFixtureCalendar);
    EXPECT_EQ(e["calendarColor"], "#FF0000");
    EXPECT_FALSE(e["isAllDay"].get<bool>());
  }
  // The same instants read in UTC.
  Json utc = berlin_week();
  // The bounds name their own offsets, so the range covers the same instants and just the printed
  // times change. Lunch at 12:30+02:00 becomes 10:30, written with `Z` and not with `+00:00`.
  utc["timezone"] = "UTC";
  bool lunch = false;
  for (const auto& e : ok("fetch_events", utc))
    if (e["title"] == "Lunch") lunch = e["startDate"] == "2026-03-31T10:30:00Z";
  EXPECT_TRUE(lunch);
}

TEST_F(EdsServices, CreateUpdateAndDeleteAreSeenByAnotherClient) {
  Json created = ok("create_calendar_event", {{"title", "Review"}, {"startDate", "2026-03-30T14:00:00+02:00"},
                                              {"endDate", "2026-03-30T15:00:00+02:00"}, {"isAllDay", false},
                                              {"timezone", "Europe/Berlin"}, {"calendarId", test::kFixtureCalendar},
                                              {"location", "Library"}, {"notes", "Bring the draft"}});
  // The answer to a create is the new event's id as plain text. The conversion on the next line
  // would throw for another type, so the test stops here instead.
  ASSERT_TRUE(created.is_string());
  const std::string id = created;
  // An id is made of calendar, occurrence and uid, parted by slashes, and the occurrence is left
  // empty for an event that doesn't repeat. What follows the last slash is the uid, which holds as
  // long as the uid has no slash in it.
  const std::string uid = id.substr(id.rfind('/') + 1);
  EXPECT_EQ(seen_summary(uid), "Review");

  Json listed = ok("fetch_events", berlin_week());
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], id);
  EXPECT_EQ(listed[0]["location"], "Library");
  EXPECT_EQ(listed[0]["notes"], "Bring the draft");
  EXPECT_EQ(listed[0]["endDate"], "2026-03-30T15:00:00+02:00");

  // The new times are given in UTC while the listing below asks for Berlin, so 08:00Z is expected
  // back as 10:00+02:00. A successful update answers null.
  EXPECT_EQ(ok("update_calendar_event", {{"eventId", id}, {"title", "Review (moved)"}, {"startDate", "2026-03-31T08:00:00Z"},
                                         {"endDate", "2026-03-31T09:00:00Z"}, {"isAllDay", false}, {"timezone", "UTC"}}),
            Json(nullptr));
  EXPECT_EQ(seen_summary(uid), "Review (moved)");
  listed = ok("fetch_events", berlin_week());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["startDate"], "2026-03-31T10:00:00+02:00");

  EXPECT_EQ(ok("delete_calendar_event", {{"eventId", id}}), Json(nullptr));
  EXPECT_EQ(seen_summary(uid), "");
  EXPECT_TRUE(ok("fetch_events", berlin_week()).empty());

  // Deleting what is already gone is an error and not a quiet success.
  auto again = call("delete_calendar_event", {{"eventId", id}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error()["message"], "calendar event not found");
}

// A daily standup at 09:00 in Berlin from 27 to 30 March 2026.
constexpr const char* kStandups =
    "BEGIN:VEVENT\r\nUID:fixture-standup\r\nSUMMARY:Standup\r\n"
    "DTSTART;TZID=Europe/Berlin:20260327T090000\r\nDTEND;TZID=Europe/Berlin:20260327T093000\r\n"
    "RRULE:FREQ=DAILY;COUNT=4\r\nEND:VEVENT\r\n";

// "title start" of each event, in the order listed, and the id of each.
struct Listed {
  std::vector<std::string> seen;
  // Keyed by the start as printed, so two events with the same start would share one entry and the
  // later one would win. Looking up a start that wasn't listed gives an empty id.
  std::map<std::string, std::string> id_by_start;
};
Listed listed_of(const Json& events) {
  Listed out;
  for (const auto& e : events) {
    out.seen.push_back(e["title"].get<std::string>() + " " + e["startDate"].get<std::string>());
    out.id_by_start[e["startDate"]] = e["id"];
  }
  std::sort(out.seen.begin(), out.seen.end());
  return out;
}

TEST_F(EdsServices, ChangingOneOccurrenceChangesThatOneOnly) {
  world.add_event(kStandups);
  // An update carries the title, both times, the all-day flag and the zone together, so this
  // builds a whole payload even when the title stays the same.
  auto times = [](const std::string& id, const char* title, const char* start, const char* end) {
    return Json{{"eventId", id}, {"title", title}, {"startDate", start}, {"endDate", end}, {"isAllDay", false},
                {"timezone", "Europe/Berlin"}};
  };
  auto before = listed_of(ok("fetch_events", berlin_week()));
  const std::string second = before.id_by_start["2026-03-28T09:00:00+01:00"];
  const std::string third = before.id_by_start["2026-03-29T09:00:00+02:00"];
  // A start missing from the listing shows up here as an empty id, before it can be sent in an
  // update.
  ASSERT_FALSE(second.empty() || third.empty());

  ok("update_calendar_event", times(second, "Late standup", "2026-03-28T11:00:00+01:00", "2026-03-28T11:30:00+01:00"));
  auto after = listed_of(ok("fetch_events", berlin_week()));
  // Capital L sorts before S, so the moved occurrence comes first although it isn't the earliest.
  // The 09:00 entry of the 28th must be gone, since it would mean that the occurrence was added
  // and not moved.
  EXPECT_EQ(after.seen, (std::vector<std::string>{"Late standup 2026-03-28T11:00:00+01:00", "Standup 2026-03-27T09:00:00+01:00",
                                                  "Standup 2026-03-29T09:00:00+02:00", "Standup 2026-03-30T09:00:00+02:00"}));
  // The moved occurrence keeps its id: it can be changed again.
  EXPECT_EQ(after.id_by_start["2026-03-28T11:00:00+01:00"], second);
  ok("update_calendar_event", times(second, "Later standup", "2026-03-28T12:00:00+01:00", "2026-03-28T12:30:00+01:00"));
  // One moved out of the week is gone from it, and not left where it was.
  ok("update_calendar_event", times(third, "Standup", "2026-04-10T09:00:00+02:00", "2026-04-10T09:30:00+02:00"));
  // Of the four occurrences three remain in the week: the second at its latest time, the first and
  // the fourth. The third now lies on 10 April, past the end of the range on 2 April.
  EXPECT_EQ(listed_of(ok("fetch_events", berlin_week())).seen,
            (std::vector<std::string>{"Later standup 2026-03-28T12:00:00+01:00", "Standup 2026-03-27T09:00:00+01:00",
                                      "Standup 2026-03-30T09:00:00+02:00"}));

  // Deleting a moved occurrence and an unchanged one leaves the rest.
  ok("delete_calendar_event", {{"eventId", second}});
  // This id comes from the first listing, so it must still name its occurrence after others of the
  // series were moved or deleted.
  ok("delete_calendar_event", {{"eventId", before.id_by_start["2026-03-30T09:00:00+02:00"]}});
  EXPECT_EQ(listed_of(ok("fetch_events", berlin_week())).seen, (std::vector<std::string>{"Standup 2026-03-27T09:00:00+01:00"}));
  // The series itself has to survive the deletes, with its own title and not that of a changed
  // occurrence.
  EXPECT_EQ(seen_summary("fixture-standup"), "Standup");
}

// Another program files a changed occurrence under its recurrence id in the
// series' own zone; it is listed where it is now, and can be changed and
// deleted through the id it is listed with.
TEST_F(EdsServices, AnOccurrenceChangedElsewhereIsListedWhereItIsNow) {
  world.add_event(kStandups);
  {
    auto client = world.calendar_client();
    ASSERT_TRUE(client);
    // The recurrence id names the slot the occurrence came from, 09:00, and DTSTART says where it
    // is now, 11:00.
    ICalComponent* moved = i_cal_component_new_from_string(
        "BEGIN:VEVENT\r\nUID:fixture-standup\r\nSUMMARY:Late standup\r\n"
        "RECURRENCE-ID;TZID=Europe/Berlin:20260328T090000\r\n"
        "DTSTART;TZID=Europe/Berlin:20260328T110000\r\nDTEND;TZID=Europe/Berlin:20260328T113000\r\nEND:VEVENT\r\n");
    GError* error = nullptr;
    // `E_CAL_OBJ_MOD_THIS` limits the change to the occurrence named by the recurrence id, so the
    // other three days keep their time and title.
    const bool changed = e_cal_client_modify_object_sync(client.get(), moved, E_CAL_OBJ_MOD_THIS, E_CAL_OPERATION_FLAG_NONE,
                                                         nullptr, &error);
    g_object_unref(moved);
    // The check comes after the component is released, because a failed ASSERT returns from the
    // test at once.
    ASSERT_TRUE(changed) << (error ? error->message : "");
  }
  auto listed = listed_of(ok("fetch_events", berlin_week()));
  EXPECT_EQ(listed.seen, (std::vector<std::string>{"Late standup 2026-03-28T11:00:00+01:00", "Standup 2026-03-27T09:00:00+01:00",
                                                   "Standup 2026-03-29T09:00:00+02:00", "Standup 2026-03-30T09:00:00+02:00"}));
  const std::string late = listed.id_by_start["2026-03-28T11:00:00+01:00"];
  // The zone here is UTC although the series is kept in Berlin time. The start carries its own
  // offset, so 12:00+01:00 is the same instant either way.
  ok("update_calendar_event", {{"eventId", late}, {"title", "Later standup"}, {"startDate", "2026-03-28T12:00:00+01:00"},
                               {"endDate", "2026-03-28T12:30:00+01:00"}, {"isAllDay", false}, {"timezone", "UTC"}});
  EXPECT_EQ(listed_of(ok("fetch_events", berlin_week())).seen,
            (std::vector<std::string>{"Later standup 2026-03-28T12:00:00+01:00", "Standup 2026-03-27T09:00:00+01:00",
                                      "Standup 2026-03-29T09:00:00+02:00", "Standup 2026-03-30T09:00:00+02:00"}));
  ok("delete_calendar_event", {{"eventId", late}});
  // Deleting the changed occurrence must not bring back the 09:00 one it replaced, so the 28th is
  // empty.
  EXPECT_EQ(listed_of(ok("fetch_events", berlin_week())).seen,
            (std::vector<std::string>{"Standup 2026-03-27T09:00:00+01:00", "Standup 2026-03-29T09:00:00+02:00",
                                      "Standup 2026-03-30T09:00:00+02:00"}));
}

// Occurrences of whole days are named by their dates.
TEST_F(EdsServices, AnOccurrenceOfADailyAllDayEventCanBeChanged) {
  // DTEND names the day after the last one covered, so each occurrence lasts one day, and the
  // three fall on 27, 28 and 29 March.
  world.add_event(
      "BEGIN:VEVENT\r\nUID:fixture-gym\r\nSUMMARY:Gym\r\nDTSTART;VALUE=DATE:20260327\r\n"
      "DTEND;VALUE=DATE:20260328\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n");
  auto before = listed_of(ok("fetch_events", berlin_week()));
  const std::string second = before.id_by_start["2026-03-28T00:00:00+01:00"];
  // The middle part of the id is the bare date of the occurrence, with no time or zone. The key
  // used to find it is midnight in the requested zone, still at +01:00 on the 28th.
  ASSERT_EQ(second, std::string(test::kFixtureCalendar) + "/20260328/fixture-gym");
  ok("update_calendar_event", {{"eventId", second}, {"title", "Swim"}, {"startDate", "2026-03-31"},
                               {"endDate", "2026-03-31"}, {"isAllDay", true}, {"timezone", "Europe/Berlin"}});
  ok("delete_calendar_event", {{"eventId", before.id_by_start["2026-03-29T00:00:00+01:00"]}});
  // The 28th was moved to the 31st under a new title and the 29th was deleted, which leaves the
  // first day. The offsets differ because the clocks changed between the two.
  EXPECT_EQ(listed_of(ok("fetch_events", berlin_week())).seen,
            (std::vector<std::string>{"Gym 2026-03-27T00:00:00+01:00", "Swim 2026-03-31T00:00:00+02:00"}));
}

TEST_F(EdsServices, AnAllDayEventCoversItsDayInTheRequestedZone) {
  // The command counts the end date as part of the event, so one day is given as the same date
  // twice.
  ok("create_calendar_event", {{"title", "Holiday"}, {"startDate", "2026-03-29"}, {"endDate", "2026-03-29"},
                               {"isAllDay", true}, {"timezone", "Europe/Berlin"}, {"calendarId", test::kFixtureCalendar}});
  Json listed = ok("fetch_events", berlin_week());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["isAllDay"], true);
  EXPECT_EQ(listed[0]["startDate"], "2026-03-29T00:00:00+01:00");
  // The listed end is the next midnight, which is past the event. This day has 23 hours, so adding
  // 24 hours to its start would give 01:00 on the 30th.
  EXPECT_EQ(listed[0]["endDate"], "2026-03-30T00:00:00+02:00");
}

TEST_F(EdsServices, TheStoreRefusesWhatItCannotDo) {
  struct Case {
    const char* command;
    Json payload;
    const char* message;
  };
  // A valid timed event that names neither a calendar nor an event id. Sent as it is, it must be
  // refused for the missing calendar, and the other cases built on it add or replace fields.
  const Json event{{"title", "x"}, {"startDate", "2026-03-30T14:00:00Z"}, {"endDate", "2026-03-30T15:00:00Z"},
                   {"isAllDay", false}, {"timezone", "UTC"}};
  // The base is taken by value, so the shared `event` is left alone and calls can be nested to set
  // several fields. Setting a key that is already there replaces it.
  auto with = [](Json base, const char* key, Json value) {
    base[key] = std::move(value);
    return base;
  };
  // A timed event must end after it starts, so equal times are refused. An all-day event given
  // with times is refused when the end comes first, even on one date. One unknown calendar id
  // refuses the whole fetch, although the other id is known.
  const Case cases[] = {
      {"create_calendar_event", event, "a calendar must be selected"},
      {"create_calendar_event", with(event, "calendarId", "no-such-calendar"), "selected calendar was not found"},
      {"create_calendar_event", with(with(event, "calendarId", test::kFixtureCalendar), "endDate", "2026-03-30T14:00:00Z"),
       "invalid event date"},
      {"create_calendar_event",
       with(with(with(with(event, "isAllDay", true), "calendarId", test::kFixtureCalendar), "startDate",
                 "2026-03-30T12:00:00Z"),
            "endDate", "2026-03-30T09:00:00Z"),
       "invalid event date"},
      {"create_calendar_event", with(with(event, "timezone", "Not/AZone"), "calendarId", test::kFixtureCalendar),
       "Unknown IANA timezone"},
      {"update_calendar_event", with(event, "eventId", "fixture-calendar//missing"), "event not found"},
      {"fetch_events", with(berlin_week(), "calendarIds", {test::kFixtureCalendar, "unknown"}),
       "One or more selected calendar IDs are unknown"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.payload);
    ASSERT_FALSE(answer) << c.command;
    // These refusals share one code, so the message is what tells them apart.
    EXPECT_EQ(answer.error()["code"], "io_error");
    EXPECT_EQ(answer.error()["message"], c.message) << c.payload.dump();
  }
}

// The zone is read as a name of the zone database only: GLib also reads
// POSIX rules and file paths as zones, which the page must not be able to
// hand it.
TEST_F(EdsServices, OnlyNamesOfTheZoneDatabaseAreZones) {
  // Signs, digits, hyphens, underscores and a second slash all occur in real names, so a check
  // that allowed just letters and one slash would refuse zones in use.
  for (const char* zone : {"Europe/Berlin", "Etc/GMT+5", "America/Argentina/Buenos_Aires", "America/Port-au-Prince", "UTC", "GMT"}) {
    Json query = berlin_week();
    query["timezone"] = zone;
    EXPECT_TRUE(call("fetch_events", query)) << zone;
  }
  // `Europe/../Europe/Berlin` leads to a real zone file when read as a path, so finding a file
  // isn't enough to accept a name.
  for (const char* zone : {"EST5EDT,M3.2.0/2,M11.1.0/2", "/usr/share/zoneinfo/Europe/Berlin", "Europe/../Europe/Berlin",
                           "Europe/Berlin/", "Not/AZone"}) {
    Json query = berlin_week();
    query["timezone"] = zone;
    auto answer = call("fetch_events", query);
    ASSERT_FALSE(answer) << zone;
    EXPECT_EQ(answer.error()["message"], "Unknown IANA timezone") << zone;
  }
}

std::string entry_answer(char* text) {
  // The text is copied before it goes back to the calendar's own free function. A null answer
  // becomes the word NULL, so it shows as a failed comparison and not as a crash.
  std::string out = text ? text : "NULL";
  velmar_calendar_free(text);
  return out;
}

// The entries' own answers, for what the commands never hand them.
TEST_F(EdsServices, TheEntriesCheckInTheirOwnOrder) {
  const char* start = "2026-03-30T14:00:00Z";
  const char* end = "2026-03-30T15:00:00Z";
  struct Case {
    const char* name;
    std::function<char*()> entry;
    const char* answer;
  };
  // Some cases break two rules to pin which is checked first. An empty id list with a bad date or
  // no zone gives the error, so `[]` is answered after those checks. Reversed dates with no
  // calendar give the date error. Ids that can't be parsed count as an empty list, but a number in
  // the list is an unknown id.
  const Case cases[] = {
      {"no calendars asked for", [=] { return velmar_calendar_fetch_events(start, end, "[]", "UTC"); }, "[]"},
      {"ids that are not JSON", [=] { return velmar_calendar_fetch_events(start, end, "[oops", "UTC"); }, "[]"},
      {"an id that is not text", [=] { return velmar_calendar_fetch_events(start, end, "[7]", "UTC"); },
       "error: One or more selected calendar IDs are unknown"},
      {"a date only", [=] { return velmar_calendar_fetch_events("2026-03-30", end, "[]", "UTC"); },
       "error: Invalid calendar date range"},
      {"a fraction of a second", [=] { return velmar_calendar_fetch_events("2026-03-30T14:00:00.5Z", end, "[]", "UTC"); },
       "error: Invalid calendar date range"},
      {"no zone", [=] { return velmar_calendar_fetch_events(start, end, "[]", nullptr); }, "error: Unknown IANA timezone"},
      {"a zone that is not UTF-8", [=] { return velmar_calendar_fetch_events(start, end, "[]", "Europe/Berl\xFF"); },
       "error: Unknown IANA timezone"},
      {"the thirtieth of February",
       [] { return velmar_calendar_create_event("x", "2026-02-30", "2026-02-30", true, "UTC", test::kFixtureCalendar, "", ""); },
       "error: invalid event date"},
      {"a day in another layout",
       [] { return velmar_calendar_create_event("x", "30.03.2026", "30.03.2026", true, "UTC", test::kFixtureCalendar, "", ""); },
       "error: invalid event date"},
      {"no calendar and the dates reversed",
       [=] { return velmar_calendar_create_event("x", end, start, false, "UTC", "", "", ""); }, "error: invalid event date"},
      {"no calendar", [=] { return velmar_calendar_create_event("x", start, end, false, "UTC", nullptr, nullptr, nullptr); },
       "error: a calendar must be selected"},
      {"no event id", [] { return velmar_calendar_delete_event(""); }, "error: calendar event id is missing"},
      {"an event id of another form", [] { return velmar_calendar_delete_event("no-slashes"); },
       "error: calendar event not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_answer(c.entry()), c.answer) << c.name;

  // The zone is read before access is checked; delete takes no zone.
  consent(bridge::AccessState::Denied);
  EXPECT_EQ(entry_answer(velmar_calendar_fetch_events(start, end, "[]", "")), "error: Unknown IANA timezone");
  EXPECT_EQ(entry_answer(velmar_calendar_create_event("x", start, end, false, "", test::kFixtureCalendar, "", "")),
            "error: Unknown IANA timezone");
  EXPECT_EQ(entry_answer(velmar_calendar_update_event("a//b", "x", start, end, false, "")), "error: Unknown IANA timezone");
  // With access granted the same empty id is answered with "calendar event id is missing", so for
  // a delete access is checked before the id.
  EXPECT_EQ(entry_answer(velmar_calendar_delete_event("")), "error: calendar access denied");
}

TEST_F(EdsServices, NothingIsReadWithoutTheUsersConsent) {
  // The services were set up while consent was granted, so this shows that consent is read at the
  // time of a call and not kept from the start.
  consent(bridge::AccessState::Denied);
  // Asking for the state or for access is itself answered normally under denial, hence `ok`;
  // reading data is what fails.
  EXPECT_EQ(ok("check_calendar_authorization"), "denied");
  EXPECT_EQ(ok("request_calendar_access"), false);
  auto listed = call("fetch_calendars");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error()["message"], "calendar access denied");
  EXPECT_EQ(ok("contacts_status"), "denied");
  auto found = call("contacts_search", {{"query", "Ada"}});
  ASSERT_FALSE(found);
  // A contacts error also names the operation that failed, next to the message.
  EXPECT_EQ(found.error()["operation"], "Contact search");
  EXPECT_EQ(found.error()["message"], "contacts access denied");
}

TEST_F(EdsServices, SearchByNameFindsTheFixturesContact) {
  world.add_vcard(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nN:Lovelace;Ada;;;\r\nORG:Analytical Engines\r\n"
      "EMAIL;TYPE=WORK:ada@example.org\r\nTEL;TYPE=CELL:+44 20 7946 0000\r\nEND:VCARD\r\n");
  // Case and outer blanks don't count, and a query may run across both names and end inside a
  // word: `  Ada Love  ` is matched as part of Ada Lovelace.
  for (const char* query : {"Ada", "lovelace", "  Ada Love  "}) {
    Json found = ok("contacts_search", {{"query", query}});
    ASSERT_EQ(found.size(), 1u) << query << found.dump();
    EXPECT_EQ(found[0]["name"], "Ada Lovelace");
    EXPECT_EQ(found[0]["organization"], "Analytical Engines");
    EXPECT_EQ(found[0]["email"], "ada@example.org");
    EXPECT_EQ(found[0]["phone"], "+44 20 7946 0000");
    EXPECT_TRUE(services::is_contact_identifier(found[0]["id"].get<std::string>())) << found[0]["id"];
  }
  // Names only: neither the address nor the company is searched.
  EXPECT_TRUE(ok("contacts_search", {{"query", "example.org"}}).empty());
  EXPECT_TRUE(ok("contacts_search", {{"query", "Analytical"}}).empty());
  // No query at all lists every contact.
  world.add_vcard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Charles Babbage\r\nN:Babbage;Charles;;;\r\nEND:VCARD\r\n");
  // A query of blanks and line breaks is trimmed to nothing and so counts as no query.
  for (const char* query : {"", " \n "}) {
    Json all = ok("contacts_search", {{"query", query}});
    ASSERT_EQ(all.size(), 2u) << "query \"" << query << "\": " << all.dump();
    EXPECT_EQ(all[0]["name"], "Ada Lovelace");
    EXPECT_EQ(all[1]["name"], "Charles Babbage");
  }
}

// A card without a name or a company is shown by its first address, else
// its first number, else by nothing.
TEST_F(EdsServices, AContactWithoutANameIsShownByWhatItHas) {
  world.add_vcard("BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:only@example.org\r\nEMAIL:second@example.org\r\n"
                  "TEL:555-0101\r\nEND:VCARD\r\n");
  world.add_vcard("BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:555-0102\r\nTEL:555-0103\r\nEND:VCARD\r\n");
  world.add_vcard("BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:nothing to show\r\nEND:VCARD\r\n");
  Json all = ok("contacts_search", {{"query", ""}});
  ASSERT_EQ(all.size(), 3u) << all.dump();
  std::map<std::string, std::string> shown;  // phone or email: name
  for (const auto& c : all) {
    // An entry has its five fields even when the card lacks them: id, name, organization, email
    // and phone. Missing ones are empty texts, which the conversions below depend on.
    EXPECT_EQ(c.size(), 5u) << c.dump();
    shown[c["email"].get<std::string>() + "|" + c["phone"].get<std::string>()] = c["name"];
  }
  // With both an address and a number on the card the address is the name shown, and the first of
  // the two addresses is taken.
  EXPECT_EQ(shown["only@example.org|555-0101"], "only@example.org");
  EXPECT_EQ(shown["|555-0102"], "555-0102");
  EXPECT_EQ(shown["|"], "");
}

// What the commands never hand them: fields that are not texts count as
// empty, fields that are not an object are refused, and a missing or
// unreadable query lists everyone.
TEST_F(EdsServices, TheContactEntriesReadTheirArgumentsByTheirOwnRules) {
  // Texts from the contact entries go back through their own free function, so the calendar helper
  // above can't be used for them.
  auto answer = [](char* text) {
    std::string out = text ? text : "NULL";
    velmar_contacts_free(text);
    return out;
  };
  // An array, a bare text, JSON that is cut short and no text at all get the same refusal.
  for (const char* fields : {"[]", "\"Acme\"", "{\"givenName\":", ""})
    EXPECT_EQ(answer(velmar_contacts_create(fields)), "error: invalid contact fields") << fields;
  EXPECT_EQ(answer(velmar_contacts_create(nullptr)), "error: invalid contact fields");
  // The number and the null leave both names empty, and the company, trimmed from ` Acme\n` to
  // Acme, becomes the name shown. The list and the boolean count as empty, and the unknown key
  // does no harm.
  Json made = Json::parse(answer(velmar_contacts_create(
      R"({"givenName":7,"familyName":null,"organization":" Acme\n","email":["a@b.c"],"phone":true,"extra":"x"})")));
  EXPECT_EQ(made["name"], "Acme");
  EXPECT_EQ(made["organization"], "Acme");
  EXPECT_EQ(made["email"], "");
  EXPECT_EQ(made["phone"], "");
  // The cast gives both elements one type; a bare `nullptr` beside a string literal would leave
  // the list's type undecided and not compile.
  for (const char* query : {static_cast<const char*>(nullptr), "\xFF\xFE"}) {
    Json found = Json::parse(answer(velmar_contacts_search(query, 50)));
    // One contact in all: the refused creates above must have stored nothing.
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0]["id"], made["id"]);
  }
  consent(bridge::AccessState::Denied);
  EXPECT_EQ(answer(velmar_contacts_create(R"({"organization":"Initech"})")), "error: contacts access denied");
  EXPECT_FALSE(velmar_contacts_request_access());
}

// A vCard 2.1 card from an old phone: Latin-1 bytes behind quoted-printable,
// with no charset named, so its decoded name is not UTF-8. The search, which
// writes its answer on a thread where a throw would end the app, shows the
// name with U+FFFD.
TEST_F(EdsServices, ContactTextThatIsNotUtf8IsShownWithReplacementCharacters) {
  // `=E9` decodes to the single byte E9, which in UTF-8 opens a sequence of three bytes. A blank
  // follows it, so the byte stands alone and is invalid; `=E8` before `g` is the same case.
  world.add_vcard("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:Ren=E9 Descartes\r\n"
                  "ORG;ENCODING=QUOTED-PRINTABLE:Coll=E8ge\r\nEND:VCARD\r\n");
  Json found = ok("contacts_search", {{"query", "Descartes"}});
  ASSERT_EQ(found.size(), 1u) << found.dump();
  // Just the bad byte is replaced, and the text on both sides of it is kept.
  EXPECT_EQ(found[0]["name"], "Ren\uFFFD Descartes");
  EXPECT_EQ(found[0]["organization"], "Coll\uFFFDge");
}

TEST_F(EdsServices, ACreatedContactIsFoundAfterwards) {
  Json created = ok("contacts_create", {{"contact", {{"givenName", " Grace "}, {"familyName", "Hopper"}, {"organization", ""},
                                                     {"email", "grace@example.org"}, {"phone", ""}}}});
  // The given name is trimmed before the two are joined, so one blank stands between them.
  EXPECT_EQ(created["name"], "Grace Hopper");
  EXPECT_EQ(created["email"], "grace@example.org");
  Json company = ok("contacts_create", {{"contact", {{"givenName", ""}, {"familyName", ""}, {"organization", "Initech"},
                                                     {"email", ""}, {"phone", "555-0100"}}}});
  // With both names empty the company is the name shown, even though the card has a number.
  EXPECT_EQ(company["name"], "Initech");
  Json found = ok("contacts_search", {{"query", "grace"}});
  ASSERT_EQ(found.size(), 1u);
  // The id given on creation must be the one that the search lists, as it is what ties the two
  // answers together.
  EXPECT_EQ(found[0]["id"], created["id"]);
  EXPECT_EQ(found[0]["email"], "grace@example.org");
}

}  // namespace
}  // namespace velmar
