#pragma once
// Internet date-times ("2026-03-01T09:30:00+01:00", "…Z") and dates only
// ("2026-03-01"), read strictly: every field in range, a zone designator
// required, nothing before or after.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar::bridge {

struct InternetDateTime {
  std::int64_t unix_seconds = 0;  // the instant, in UTC
  std::uint32_t nanoseconds = 0;  // fraction of the second
  int offset_seconds = 0;         // the zone designator's offset
};

// `fraction`: whether ".digits" after the seconds is accepted.
std::optional<InternetDateTime> parse_internet_date_time(std::string_view text, bool fraction);

struct CivilDate {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
};

// Exactly "yyyy-MM-dd" naming a real day of the Gregorian calendar.
std::optional<CivilDate> parse_date_only(std::string_view text);

// Days since 1970-01-01 of a civil date, and back.
std::int64_t days_from_civil(const CivilDate& date);
CivilDate civil_from_days(std::int64_t days);

// `unix_seconds` written at `offset_seconds` east of UTC, without fraction;
// a zero offset is written "Z".
std::string format_internet_date_time(std::int64_t unix_seconds, int offset_seconds);

}  // namespace velmar::bridge
