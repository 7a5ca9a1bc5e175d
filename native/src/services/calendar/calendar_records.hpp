#pragma once
// The calendar records as the bridge's JSON carries them and as the page
// receives them (keys in the order below).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::services {

struct CalendarInfo {
  std::string id;
  std::string title;
  std::string color;  // "#RRGGBB", upper-case hex
  std::string source;
  bool allows_modifications = false;
};

struct CalendarEvent {
  std::string id;
  std::string title;
  std::string start_date;
  std::string end_date;
  bool is_all_day = false;
  std::optional<std::string> location;
  std::optional<std::string> notes;
  std::string calendar_id;
  std::string calendar_color;
};

// A JSON array of records; the reader's description on failure.
Result<std::vector<CalendarInfo>, std::string> parse_calendar_list(std::string_view text);
Result<std::vector<CalendarEvent>, std::string> parse_event_list(std::string_view text);

Json to_json(const CalendarInfo& calendar);
Json to_json(const CalendarEvent& event);

}  // namespace velmar::services
