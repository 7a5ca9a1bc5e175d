#pragma once
// The calendar area of the service bridge: the C entries the desktop's
// calendar store answers (implemented in platform/), and the table through
// which the core calls them, so tests can put a scripted calendar in its place.
//
// Dates are internet date-times ("2026-03-01T09:30:00+01:00"); an all-day
// event's create and update also take a date only ("2026-03-01", end day
// inclusive). Text results are released with velmar_calendar_free.
#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

char* velmar_calendar_status(void);
bool velmar_calendar_request_access(void);
char* velmar_calendar_fetch_calendars(void);
char* velmar_calendar_fetch_events(const char* start_date, const char* end_date, const char* calendar_ids_json,
                                   const char* timezone);
char* velmar_calendar_create_event(const char* title, const char* start_date, const char* end_date, bool all_day,
                                   const char* timezone, const char* calendar_id, const char* location,
                                   const char* notes);
char* velmar_calendar_update_event(const char* event_id, const char* title, const char* start_date,
                                   const char* end_date, bool all_day, const char* timezone);
char* velmar_calendar_delete_event(const char* event_id);
void velmar_calendar_free(char* text);

#ifdef __cplusplus
}

namespace velmar::bridge {

struct CalendarEntries {
  decltype(&velmar_calendar_status) status = nullptr;
  decltype(&velmar_calendar_request_access) request_access = nullptr;
  decltype(&velmar_calendar_fetch_calendars) fetch_calendars = nullptr;
  decltype(&velmar_calendar_fetch_events) fetch_events = nullptr;
  decltype(&velmar_calendar_create_event) create_event = nullptr;
  decltype(&velmar_calendar_update_event) update_event = nullptr;
  decltype(&velmar_calendar_delete_event) delete_event = nullptr;
  decltype(&velmar_calendar_free) release = nullptr;
};

}  // namespace velmar::bridge
#endif
