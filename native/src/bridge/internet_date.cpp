/*
 * Converts between text, civil dates and Unix seconds by integer arithmetic alone, without the C
 * library's time zone or calendar calls. Parsing goes through date_at for the first ten
 * characters, then reads time, fraction and zone by fixed positions, and days_from_civil turns the
 * date into a day count. Formatting takes the opposite path through civil_from_days. Bad input
 * gives nullopt, while the two day conversions check nothing and rely on a valid date.
 */
#include "bridge/internet_date.hpp"

#include <cstdio>

namespace velmar::bridge {
namespace {

// Reads exactly count decimal digits, with no sign or space. The size test comes before any
// indexing, so callers may pass a position past the end, and out is written only on success.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, as it indexes the table; date_at tests that before calling.
unsigned days_in_month(int year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

std::optional<CivilDate> date_at(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > days_in_month(year, month))
    return std::nullopt;
  return CivilDate{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

}  // namespace

std::int64_t days_from_civil(const CivilDate& date) {
  // Howard Hinnant's algorithm, proleptic Gregorian.
  const std::int64_t y = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down: y = -1
  // gives era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Counts months from March (0) to February (11), which puts the leap day at the end of the
  // shifted year.
  const std::int64_t mp = (date.month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2026-03-01, era is 5, yoe 26 and doy 0, so doe is 9496 and the result 730485 + 9496 -
  // 719468 = 20513.
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Takes the leap days out before dividing by 365. The last term is 1 only on the era's final
  // day, where it holds the year at 399 instead of 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

std::optional<CivilDate> parse_date_only(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  return date_at(text);
}

std::optional<InternetDateTime> parse_internet_date_time(std::string_view text, bool fraction) {
  auto date = date_at(text);
  int hour = 0, minute = 0, second = 0;
  // Twenty characters are the shortest form, 19 up to the seconds plus a zone letter; testing that
  // first makes the fixed indexes valid.
  if (!date || text.size() < 20 || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
    return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::size_t at = 19;
  std::uint32_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    if (!fraction) return std::nullopt;
    ++at;
    // Any number of digits; those past the ninth are finer than a
    // nanosecond and are dropped.
    const std::size_t first = at;
    // The first digit is worth 100000000 ns, so ".25" gives 250000000. After nine digits scale
    // reaches 0 and further ones add nothing.
    std::uint32_t scale = 100000000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      nanos += static_cast<std::uint32_t>(text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  int offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh = 0, om = 0;
    if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(text, at + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = (oh * 3600 + om * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // 09:30 at +01:00 on 2026-03-01 is 1772357400 as local seconds; subtracting the offset of 3600
  // gives the instant, 1772353800.
  const std::int64_t local = days_from_civil(*date) * 86400 + hour * 3600 + minute * 60 + second;
  return InternetDateTime{local - offset, nanos, offset};
}

std::string format_internet_date_time(std::int64_t unix_seconds, int offset_seconds) {
  const std::int64_t local = unix_seconds + offset_seconds;
  std::int64_t days = local / 86400;
  std::int64_t rest = local % 86400;
  // The remainder of a negative count is negative, so a day is borrowed: -1 becomes day -1 with
  // 86399 left, written 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", date.year, date.month, date.day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  std::string out = text;
  if (offset_seconds == 0) return out + "Z";
  const int magnitude = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  std::snprintf(text, sizeof text, "%c%02d:%02d", offset_seconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
  return out + text;
}

}  // namespace velmar::bridge
