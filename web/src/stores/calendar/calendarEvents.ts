// The user's calendars and events as the core reports them, and the pure
// rules around them: which days an event is listed on, which ranges are
// fetched, and the texts the core expects for dates.
import { addDays, dayKeyInZone, instantFromZoneClock } from "../../model/dates";

export interface CalendarInfo {
  id: string;
  title: string;
  color: string;
  source?: string;
  allowsModifications: boolean;
}

export interface CalendarEvent {
  id: string;
  title: string;
  /** Instants (RFC 3339); an all-day event runs from midnight to the midnight after its last day. */
  startDate: string;
  endDate: string;
  isAllDay: boolean;
  calendarId: string;
  calendarColor: string;
  location?: string | null;
  notes?: string | null;
}

/**
 * An event's times as the planner changes them: instants for a timed event;
 * for an all-day event its first and last day as day keys (the last one
 * inclusive).
 */
export interface EventTimes {
  title: string;
  startDate: string;
  endDate: string;
  isAllDay: boolean;
}

export interface NewCalendarEvent extends EventTimes {
  calendarId: string;
}

/** Days from `from` up to, not including, `to` (day keys). */
export interface DayRange {
  from: string;
  to: string;
}

// An event listed on more days than this is cut short rather than walked day by day.
const MAX_LISTED_DAYS = 62;
const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

export const isDayKey = (text: string) => DAY_KEY.test(text);

/** An instant as the core reads it: RFC 3339 in UTC without fractions. */
export function coreInstant(instant: Date | number | string): string {
  return new Date(instant).toISOString().replace(/\.\d{3}Z$/, "Z");
}

/** Midnight of a day in a zone, as a core instant. */
export function zoneMidnight(dayKey: string, zone: string): string {
  return coreInstant(instantFromZoneClock(dayKey, "00:00", zone) ?? `${dayKey}T00:00:00Z`);
}

/** The first and last day an event is listed on, in the zone. */
export function eventDaySpan(event: Pick<CalendarEvent, "startDate" | "endDate">, zone: string): { first: string; last: string } {
  const start = Date.parse(event.startDate);
  const end = Date.parse(event.endDate);
  const first = dayKeyInZone(start, zone);
  // The end is exclusive: an all-day event's end day is not one of its days, a timed event ends a millisecond earlier.
  const last = end > start ? dayKeyInZone(end - 1, zone) : first;
  return { first, last: last < first ? first : last };
}

const byListOrder = (a: CalendarEvent, b: CalendarEvent) =>
  Number(b.isAllDay) - Number(a.isAllDay) || Date.parse(a.startDate) - Date.parse(b.startDate) || a.title.localeCompare(b.title);

/** Each event on every day from its first to its last, all-day events first, then by start. */
export function eventsByDate(events: readonly CalendarEvent[], zone: string): Record<string, CalendarEvent[]> {
  const days: Record<string, CalendarEvent[]> = {};
  for (const event of events) {
    if (Number.isNaN(Date.parse(event.startDate)) || Number.isNaN(Date.parse(event.endDate))) continue;
    const { first, last } = eventDaySpan(event, zone);
    let day = first;
    for (let count = 0; day <= last && count < MAX_LISTED_DAYS; count++, day = addDays(day, 1)) (days[day] ??= []).push(event);
  }
  for (const list of Object.values(days)) list.sort(byListOrder);
  return days;
}

export interface FetchWindow {
  /** The first shown date. */
  anchor: string;
  view: "week" | "twoWeeks" | "threeDays";
  /** The first date of the week holding today, and today. */
  currentWeekStart: string;
  today: string;
}

/** The visible range and the Today range, without duplicates. */
export function fetchRanges(window: FetchWindow): DayRange[] {
  const length = window.view === "threeDays" ? 3 : window.view === "twoWeeks" ? 14 : 7;
  const visible = { from: window.anchor, to: addDays(window.anchor, length) };
  const weekEnd = addDays(window.currentWeekStart, 7);
  const soon = addDays(window.today, 4);
  const today = { from: window.currentWeekStart, to: weekEnd > soon ? weekEnd : soon };
  return visible.from === today.from && visible.to === today.to ? [visible] : [visible, today];
}

/** The event as the planner shows it after a change of its times (all-day days become zone midnights). */
export function withTimes<T extends CalendarEvent>(event: T, times: EventTimes, zone: string): T {
  if (!times.isAllDay) return { ...event, ...times };
  const first = isDayKey(times.startDate) ? times.startDate : dayKeyInZone(times.startDate, zone);
  const last = isDayKey(times.endDate) ? times.endDate : dayKeyInZone(times.endDate, zone);
  return { ...event, title: times.title, isAllDay: true, startDate: zoneMidnight(first, zone), endDate: zoneMidnight(addDays(last < first ? first : last, 1), zone) };
}

/** A calendar that new events may go to: selected and writable. */
export function writableCalendars(calendars: readonly CalendarInfo[], selected: readonly string[]): CalendarInfo[] {
  return calendars.filter((calendar) => calendar.allowsModifications && selected.includes(calendar.id));
}
