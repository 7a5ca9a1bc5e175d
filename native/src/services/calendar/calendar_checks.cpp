/*
 * Checks the page's calendar values and returns the first failure as an `invalid` error.
 * `validate_calendar_value` bounds the length and refuses NUL; the date and timezone checks build
 * on it, and the fetch range check builds on the date check.
 */
#include "services/calendar/calendar_checks.hpp"

#include "bridge/internet_date.hpp"

namespace velmar::services {

Checked validate_calendar_value(std::string_view name, std::string_view value, std::size_t max) {
  // The limit is inclusive and empty text passes, so callers that need a value test for it
  // themselves.
  if (value.size() > max) return fail(NativeError::invalid(std::string(name) + " exceeds " + std::to_string(max) + " bytes"));
  if (value.find('\0') != std::string_view::npos)
    return fail(NativeError::invalid(std::string(name) + " contains an invalid null byte"));
  return Ok{};
}

Checked validate_calendar_dates(std::string_view start, std::string_view end) {
  VELMAR_TRY_VOID(validate_calendar_value("Calendar start date", start, kMaxCalendarDate));
  VELMAR_TRY_VOID(validate_calendar_value("Calendar end date", end, kMaxCalendarDate));
  if (start.empty() || end.empty()) return fail(NativeError::invalid("Calendar start and end dates are required"));
  return Ok{};
}

// `Europe/Paris` and `UTC` pass; `CET`, `utc` and empty text are refused.
Checked validate_calendar_timezone(std::string_view zone) {
  VELMAR_TRY_VOID(validate_calendar_value("Calendar timezone", zone, kMaxCalendarZone));
  // Whether a name with a slash is a real zone is the bridge's to say.
  if (zone.find('/') != std::string_view::npos || zone == "UTC" || zone == "GMT") return Ok{};
  return fail(NativeError::invalid("Calendar timezone must be an explicit IANA timezone"));
}

Checked validate_calendar_fetch_range(std::string_view start, std::string_view end) {
  VELMAR_TRY_VOID(validate_calendar_dates(start, end));
  auto from = bridge::parse_internet_date_time(start, true);
  if (!from) return fail(NativeError::invalid("Calendar fetch start date must be RFC 3339"));
  auto to = bridge::parse_internet_date_time(end, true);
  if (!to) return fail(NativeError::invalid("Calendar fetch end date must be RFC 3339"));
  const long long seconds = to->unix_seconds - from->unix_seconds;
  const long long nanos = static_cast<long long>(to->nanoseconds) - from->nanoseconds;
  // Seconds decide first and nanoseconds settle ties. From 10.9 s to 11.1 s gives seconds 1 and
  // nanos -800000000, still a valid range; equal instants are refused.
  if (seconds < 0 || (seconds == 0 && nanos <= 0))
    return fail(NativeError::invalid("Calendar fetch end date must be after the start date"));
  // Exactly 62 days passes (62 * 86400 = 5356800); one nanosecond more is refused.
  if (seconds > kMaxFetchSpanSeconds || (seconds == kMaxFetchSpanSeconds && nanos > 0))
    return fail(NativeError::invalid("Calendar fetch range cannot exceed 62 days"));
  return Ok{};
}

}  // namespace velmar::services
