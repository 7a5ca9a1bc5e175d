/*
 * Passes calendar requests to the bridge's C entries and turns the returned text into a value or
 * an error message. String arguments are checked before their `c_str()` is handed over, and
 * returned text goes through `take` together with the table's release function. The access request
 * differs: it gives a plain bool, with no text to release.
 */
#include "services/calendar/calendar_bridge.hpp"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "bridge/bridge_text.hpp"

namespace velmar::calendar_bridge {
namespace {

constexpr const char* kNullByte = "calendar argument contains an invalid null byte";
constexpr const char* kNoData = "calendar bridge returned no data";

bool all_passable(std::initializer_list<const std::string*> values) {
  for (const auto* value : values)
    if (!bridge::passable(*value)) return false;
  return true;
}

Outcome<std::string> take(const Entries& entries, char* text) {
  return bridge::take_bridge_string(text, entries.release, kNoData);
}

}  // namespace

Outcome<std::string> status(const Entries& entries) { return take(entries, entries.status()); }

bool request_access(const Entries& entries) { return entries.request_access(); }

Outcome<std::string> fetch_calendars(const Entries& entries) { return take(entries, entries.fetch_calendars()); }

Outcome<std::string> fetch_events(const Entries& entries, const std::vector<std::string>& calendar_ids,
                                  const std::string& start_date, const std::string& end_date,
                                  const std::string& timezone) {
  std::string ids;
  try {
    // The ids travel as one JSON array text; an empty list becomes `[]`. `dump` throws on text
    // that is not valid UTF-8, which becomes an error message here.
    ids = nlohmann::json(calendar_ids).dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string(e.what()));
  }
  if (!all_passable({&ids, &start_date, &end_date, &timezone})) return fail(std::string(kNullByte));
  // The entry takes the dates before the ids, unlike this function. All four are C strings, so a
  // swap would still compile.
  return take(entries, entries.fetch_events(start_date.c_str(), end_date.c_str(), ids.c_str(), timezone.c_str()));
}

Outcome<std::string> create_event(const Entries& entries, const NewCalendarEvent& e) {
  // One refused string fails the whole event before the entry is called, so nothing is created.
  if (!all_passable({&e.title, &e.start_date, &e.end_date, &e.timezone, &e.calendar_id, &e.location, &e.notes}))
    return fail(std::string(kNullByte));
  return take(entries, entries.create_event(e.title.c_str(), e.start_date.c_str(), e.end_date.c_str(), e.is_all_day,
                                            e.timezone.c_str(), e.calendar_id.c_str(), e.location.c_str(),
                                            e.notes.c_str()));
}

Outcome<Ok> update_event(const Entries& entries, const std::string& event_id, const std::string& title,
                         const std::string& start_date, const std::string& end_date, bool is_all_day,
                         const std::string& timezone) {
  if (!all_passable({&event_id, &title, &start_date, &end_date, &timezone})) return fail(std::string(kNullByte));
  // The return type carries success alone, so the text of a good answer is dropped; an error still
  // returns from here.
  VELMAR_TRY(auto ignored, take(entries, entries.update_event(event_id.c_str(), title.c_str(), start_date.c_str(),
                                                             end_date.c_str(), is_all_day, timezone.c_str())));
  (void)ignored;
  return Ok{};
}

Outcome<Ok> delete_event(const Entries& entries, const std::string& event_id) {
  if (!bridge::passable(event_id)) return fail(std::string(kNullByte));
  VELMAR_TRY(auto ignored, take(entries, entries.delete_event(event_id.c_str())));
  (void)ignored;
  return Ok{};
}

}  // namespace velmar::calendar_bridge
