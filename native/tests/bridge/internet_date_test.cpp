/*
 * Checks reading and writing of internet date-times against known moments. A table of texts goes
 * through the parser, which gives Unix seconds or nothing, and the formatter then writes some of
 * those moments back at several offsets. Plain dates make a round trip through a day count, so the
 * two calendar conversions check each other.
 */
#include <gtest/gtest.h>

#include "bridge/internet_date.hpp"

namespace velmar::bridge {
namespace {

TEST(InternetDate, ReadsOnlyWholeDateTimesWithAZone) {
  struct Case {
    const char* text;
    bool fraction;
    std::optional<std::int64_t> seconds;
  };
  // The offset is subtracted to reach UTC: midnight on 2024-02-29 is 1709164800, and at -00:30 it
  // becomes 1709166600, 1800 later. A fraction is accepted only when the caller allows it.
  const Case cases[] = {
      {"2026-03-01T09:30:00Z", false, 1772357400},
      {"2026-03-01T10:30:00+01:00", false, 1772357400},
      {"2026-03-01t09:30:00z", false, 1772357400},
      {"1969-12-31T23:59:59Z", false, -1},
      {"2024-02-29T00:00:00-00:30", false, 1709166600},
      {"2026-03-01T09:30:00.5Z", true, 1772357400},
      {"2026-03-01T09:30:00.5Z", false, std::nullopt},
      {"2026-03-01T09:30:59.9999999999999+01:00", true, 1772353859},  // past nanoseconds: dropped
      {"2026-03-01T09:30:00", false, std::nullopt},
      {"2026-03-01", false, std::nullopt},
      {"2026-02-29T00:00:00Z", false, std::nullopt},
      {"2026-03-01T24:00:00Z", false, std::nullopt},
      {"2026-03-01T09:30:00+0100", false, std::nullopt},
      {"2026-03-01T09:30:00Z ", false, std::nullopt},
      {"2026-03-01T09:30:00.Z", true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = parse_internet_date_time(c.text, c.fraction);
    EXPECT_EQ(read ? std::optional(read->unix_seconds) : std::nullopt, c.seconds) << c.text;
  }
  auto fine = parse_internet_date_time("2026-03-01T09:30:00.1234567891Z", true);
  ASSERT_TRUE(fine);
  // Ten digits go in and nine are kept.
  EXPECT_EQ(fine->nanoseconds, 123456789u);
}

TEST(InternetDate, WritesTheOffsetOfTheMoment) {
  EXPECT_EQ(format_internet_date_time(1772357400, 0), "2026-03-01T09:30:00Z");
  EXPECT_EQ(format_internet_date_time(1772357400, 3600), "2026-03-01T10:30:00+01:00");
  // The offset moves the clock time and is written with it: 23:59:59 less 1800 seconds is
  // 23:29:59.
  EXPECT_EQ(format_internet_date_time(-1, -1800), "1969-12-31T23:29:59-00:30");
  for (const char* day : {"2026-03-01", "2024-02-29", "1970-01-01", "1900-03-01"}) {
    auto date = parse_date_only(day);
    ASSERT_TRUE(date) << day;
    auto back = civil_from_days(days_from_civil(*date));
    // 1900-03-01 gives a negative day count and follows a February without a 29th.
    EXPECT_EQ(format_internet_date_time(days_from_civil(back) * 86400, 0).substr(0, 10), day);
  }
  for (const char* wrong : {"2026-02-30", "2026-3-01", "2026-03-01T", "20260301"})
    EXPECT_FALSE(parse_date_only(wrong)) << wrong;
}

}  // namespace
}  // namespace velmar::bridge
