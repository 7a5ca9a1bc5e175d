/*
 * Turns the bridge's JSON lists into typed records, and records into JSON for the page. `list_of`
 * parses the text, checks that it is an array and applies a reader to each item; `calendar_of` and
 * `event_of` are those readers, built on the member helpers of `bridge_json`. The first error ends
 * the whole read.
 */
#include "services/calendar/calendar_records.hpp"

#include "services/bridge_json.hpp"

namespace velmar::services {
namespace {

Result<CalendarInfo, std::string> calendar_of(const nlohmann::json& item) {
  if (!item.is_object()) return fail(std::string("invalid type: expected struct CalendarInfo"));
  CalendarInfo c;
  // Members are read in a fixed order, so an item lacking both `id` and `color` reports only the
  // missing `id`.
  VELMAR_TRY(auto id, text_member(item, "id", true));
  VELMAR_TRY(auto title, text_member(item, "title", true));
  VELMAR_TRY(auto color, text_member(item, "color", true));
  VELMAR_TRY(auto source, text_member(item, "source", true));
  VELMAR_TRY(c.allows_modifications, bool_member(item, "allowsModifications"));
  // A required member holds a value once its read succeeded, so these dereferences never meet an
  // empty optional.
  c.id = std::move(*id);
  c.title = std::move(*title);
  c.color = std::move(*color);
  c.source = std::move(*source);
  return c;
}

Result<CalendarEvent, std::string> event_of(const nlohmann::json& item) {
  if (!item.is_object()) return fail(std::string("invalid type: expected struct CalendarEvent"));
  CalendarEvent e;
  VELMAR_TRY(auto id, text_member(item, "id", true));
  VELMAR_TRY(auto title, text_member(item, "title", true));
  VELMAR_TRY(auto start, text_member(item, "startDate", true));
  VELMAR_TRY(auto end, text_member(item, "endDate", true));
  VELMAR_TRY(e.is_all_day, bool_member(item, "isAllDay"));
  // Kept as optionals: a missing key and a null both end as nullopt, while any other non-string
  // still fails.
  VELMAR_TRY(e.location, text_member(item, "location", false));
  VELMAR_TRY(e.notes, text_member(item, "notes", false));
  VELMAR_TRY(auto calendar_id, text_member(item, "calendarId", true));
  VELMAR_TRY(auto calendar_color, text_member(item, "calendarColor", true));
  e.id = std::move(*id);
  e.title = std::move(*title);
  e.start_date = std::move(*start);
  e.end_date = std::move(*end);
  e.calendar_id = std::move(*calendar_id);
  e.calendar_color = std::move(*calendar_color);
  return e;
}

template <class Record, class Read>
Result<std::vector<Record>, std::string> list_of(std::string_view text, Read read) {
  VELMAR_TRY(auto doc, parse_bridge_json(text));
  if (!doc.is_array()) return fail(std::string("invalid type: expected a sequence"));
  std::vector<Record> out;
  out.reserve(doc.size());
  for (const auto& item : doc) {
    // A failed item returns from `list_of` and drops the records read so far.
    VELMAR_TRY(auto record, read(item));
    out.push_back(std::move(record));
  }
  return out;
}

// An absent value becomes an explicit null, so its key stays present in the object.
Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

Result<std::vector<CalendarInfo>, std::string> parse_calendar_list(std::string_view text) {
  return list_of<CalendarInfo>(text, calendar_of);
}

Result<std::vector<CalendarEvent>, std::string> parse_event_list(std::string_view text) {
  return list_of<CalendarEvent>(text, event_of);
}

Json to_json(const CalendarInfo& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["title"] = c.title;
  j["color"] = c.color;
  j["source"] = c.source;
  j["allowsModifications"] = c.allows_modifications;
  return j;
}

// Keep the assignments in the order of the struct's fields, since the page is promised its keys in
// that order.
Json to_json(const CalendarEvent& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["title"] = e.title;
  j["startDate"] = e.start_date;
  j["endDate"] = e.end_date;
  j["isAllDay"] = e.is_all_day;
  j["location"] = optional_text(e.location);
  j["notes"] = optional_text(e.notes);
  j["calendarId"] = e.calendar_id;
  j["calendarColor"] = e.calendar_color;
  return j;
}

}  // namespace velmar::services
