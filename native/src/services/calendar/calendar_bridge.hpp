#pragma once
// The core's side of the calendar area: core values in, C strings to the
// entry, and each answer back as a value or an error message.
#include <string>
#include <vector>

#include "bridge/calendar_entries.hpp"
#include "support/result.hpp"

namespace velmar::calendar_bridge {

// An absent optional value reaches the bridge as empty text.
struct NewCalendarEvent {
  std::string title;
  std::string start_date;
  std::string end_date;
  bool is_all_day = false;
  std::string timezone;
  std::string calendar_id;
  std::string location;
  std::string notes;
};

using Entries = bridge::CalendarEntries;
template <class T>
using Outcome = Result<T, std::string>;

Outcome<std::string> status(const Entries& entries);
bool request_access(const Entries& entries);
Outcome<std::string> fetch_calendars(const Entries& entries);
Outcome<std::string> fetch_events(const Entries& entries, const std::vector<std::string>& calendar_ids,
                                  const std::string& start_date, const std::string& end_date,
                                  const std::string& timezone);
Outcome<std::string> create_event(const Entries& entries, const NewCalendarEvent& event);
Outcome<Ok> update_event(const Entries& entries, const std::string& event_id, const std::string& title,
                         const std::string& start_date, const std::string& end_date, bool is_all_day,
                         const std::string& timezone);
Outcome<Ok> delete_event(const Entries& entries, const std::string& event_id);

}  // namespace velmar::calendar_bridge
