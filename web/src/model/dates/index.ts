export { addDays, daysBetween, formatDayKey, parseDayKey, shiftDays, todayKey, weekdayOfKey, type Instant } from "./dayKey";
export { clockInZone, clockLabelInZone, dayKeyInZone, eventDays, instantFromZoneClock, isTimeZone, weekStart } from "./zone";
export { compactTimeLabel, dateLabel, dateTimeLabel, relativeTimeLabel } from "./labels";
export { dayAt, dayOnCalendar, monthOf, partOfDayHour, WEEK_SETTING_DAYS, WEEKDAY_NAMES, weekdayOf } from "./words";
