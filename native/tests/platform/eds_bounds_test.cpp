// The calendar and contacts entries against a data server whose calendar
// and address-book factories take every call and answer none: each entry
// answers a failure once its time limit has passed, and the quit ends an
// entry still waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "bridge/calendar_entries.hpp"
#include "bridge/contacts_entries.hpp"
#include "platform/eds_session.hpp"
#include "platform/eds_world.hpp"
#include "platform/fake_bus_service.hpp"

namespace velmar {
namespace {

using namespace std::chrono_literals;

// Checks that the calendar and contacts entries stop waiting for a data server that does not
// reply. The fixture takes the bus names of both factories with services that accept calls in
// silence. Each test then sets the time limit and the DesktopCalls to use through
// eds::bound_entries, runs an entry on another thread and compares its answer. That setting
// outlives the test, so TearDown puts the usual one back.
constexpr const char* kCalendarFactoryXml = R"(<node><interface name="org.gnome.evolution.dataserver.CalendarFactory">
  <method name="OpenCalendar"><arg type="s" direction="in"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/></method>
</interface></node>)";

constexpr const char* kBookFactoryXml = R"(<node><interface name="org.gnome.evolution.dataserver.AddressBookFactory">
  <method name="OpenAddressBook"><arg type="s" direction="in"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/></method>
</interface></node>)";

// Takes ownership of an entry's text and frees it after copying. A null becomes an empty string,
// because std::string must not be built from a null pointer.
std::string taken(char* text) {
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

class EdsSilentFactories : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::eds_installed()) GTEST_SKIP() << "the desktop data server is not installed";
    ASSERT_TRUE(world.start());
    // With access granted beforehand, the entries go on to the data server and do not stop at the
    // consent.
    bridge::install_service_consent(std::make_shared<test::FixedConsent>(bridge::AccessState::Authorized));
    // Owned before any client asks, so the real factories are never started.
    calendars = std::make_unique<test::SilentBusService>(
        "org.gnome.evolution.dataserver.Calendar8", "/org/gnome/evolution/dataserver/CalendarFactory",
        kCalendarFactoryXml);
    books = std::make_unique<test::SilentBusService>(
        "org.gnome.evolution.dataserver.AddressBook10", "/org/gnome/evolution/dataserver/AddressBookFactory",
        kBookFactoryXml);
    ASSERT_TRUE(calendars->running() && books->running());
  }
  // `calls` is a member and ends with the fixture, so the entries must be pointed back at the
  // desktop's own calls first.
  void TearDown() override { eds::bound_entries(eds::kAnswerLimit, desktop_calls()); }

  // The entry's answer, or a failure after 10 s; the factories are then
  // released so that the entry, and the case, can end.
  std::string answer_of(std::future<std::string>& entry, const char* name) {
    // get() has no time limit of its own, hence the bounded wait before it.
    if (entry.wait_for(10s) == std::future_status::ready) return entry.get();
    calendars->release();
    books->release();
    ADD_FAILURE() << name << " was still waiting for the data server after 10 s";
    return entry.get();
  }

  // Declared before the two services so that it is destroyed after them.
  test::EdsWorld world;
  std::unique_ptr<test::SilentBusService> calendars, books;
  DesktopCalls calls;
};

TEST_F(EdsSilentFactories, EveryEntryAnswersAFailureAtItsLimit) {
  eds::bound_entries(300ms, calls);
  struct Case {
    const char* name;
    std::function<char*()> entry;
  };
  const char* start = "2026-03-30T14:00:00Z";
  const char* end = "2026-03-30T15:00:00Z";
  const Case cases[] = {
      {"fetch_calendars", [] { return velmar_calendar_fetch_calendars(); }},
      {"fetch_events", [=] { return velmar_calendar_fetch_events(start, end, R"(["fixture-calendar"])", "UTC"); }},
      {"create_event",
       [=] {
         return velmar_calendar_create_event("Review", start, end, false, "UTC", test::kFixtureCalendar, "", "");
       }},
      {"update_event",
       [=] { return velmar_calendar_update_event("fixture-calendar//x", "Review", start, end, false, "UTC"); }},
      {"delete_event", [] { return velmar_calendar_delete_event("fixture-calendar//x"); }},
      {"contacts_search", [] { return velmar_contacts_search("Ada", 10); }},
      {"contacts_create", [] { return velmar_contacts_create(R"({"givenName":"Ada"})"); }},
  };
  for (const Case& c : cases) {
    // Runs on its own thread so that a stuck entry cannot hold the test. Capturing `c` by
    // reference works because the future is finished before the loop moves on.
    auto entry = std::async(std::launch::async, [&c] { return taken(c.entry()); });
    // The text gives whole seconds, and the 300 ms limit appears in it as 1, not as 0.
    EXPECT_EQ(answer_of(entry, c.name), "error: the data server did not answer within 1 seconds") << c.name;
  }
}

TEST_F(EdsSilentFactories, TheQuitEndsAnEntryWaitingForTheDataServer) {
  // Uses the usual limit, not the short one of the other test, so that the quit is what ends the
  // wait.
  eds::bound_entries(eds::kAnswerLimit, calls);
  auto entry = std::async(std::launch::async, [] { return taken(velmar_calendar_fetch_calendars()); });
  // The cancel must meet a call that is already under way, so the test first waits until the
  // factory has been asked.
  ASSERT_TRUE(calendars->wait_asked(10s)) << "the calendar factory was never asked";
  calls.cancel_all();
  EXPECT_EQ(answer_of(entry, "fetch_calendars"), "error: Velmar is quitting");
}

}  // namespace
}  // namespace velmar
