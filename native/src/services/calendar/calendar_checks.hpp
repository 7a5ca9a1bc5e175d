#pragma once
// The calendar commands' checks of the page's values, before anything is
// queued: lengths in UTF-8 bytes, no NUL byte, explicit zone names, and a
// fetch range of RFC 3339 instants at most 62 days long.
#include <cstddef>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::services {

inline constexpr std::size_t kMaxCalendarDate = 128;
inline constexpr std::size_t kMaxCalendarZone = 128;
inline constexpr std::size_t kMaxCalendarIds = 128;
inline constexpr std::size_t kMaxCalendarId = 1024;
inline constexpr std::size_t kMaxEventTitle = 512;
inline constexpr std::size_t kMaxEventId = 2048;
inline constexpr std::size_t kMaxEventLocation = 2048;
inline constexpr std::size_t kMaxEventNotes = 65536;
inline constexpr long long kMaxFetchSpanSeconds = 5356800;  // 62 days

using Checked = Result<Ok, NativeError>;

Checked validate_calendar_value(std::string_view name, std::string_view value, std::size_t max);
Checked validate_calendar_dates(std::string_view start, std::string_view end);
Checked validate_calendar_timezone(std::string_view zone);
Checked validate_calendar_fetch_range(std::string_view start, std::string_view end);

}  // namespace velmar::services
