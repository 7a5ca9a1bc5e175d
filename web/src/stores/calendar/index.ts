export {
  coreInstant, eventDaySpan, eventsByDate, fetchRanges, isDayKey, withTimes, writableCalendars, zoneMidnight,
  type CalendarEvent, type CalendarInfo, type DayRange, type EventTimes, type FetchWindow, type NewCalendarEvent,
} from "./calendarEvents";
export { CalendarStore, FETCH_DELAY_MS, isCalendarAuthorised, NO_WRITABLE_CALENDAR, REFRESH_MS, type CalendarQuery, type CalendarState, type CalendarStoreDeps } from "./calendarStore";
