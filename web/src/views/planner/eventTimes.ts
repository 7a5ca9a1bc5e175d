// The hour grid's arithmetic and the times of moved or edited events, in
// the calendar's time zone.
import { addDays, clockInZone, dayKeyInZone, daysBetween, instantFromZoneClock } from "../../model/dates";
import { coreInstant, eventDaySpan, type CalendarEvent, type EventTimes } from "../../stores/calendar";

export const MIN_ROW_PX = 40;
export const MIN_BLOCK_PX = 18;
export const STEP_MINUTES = 15;
const AUTO_FIT_FIRST = 7;
const AUTO_FIT_LAST = 22;
const MINUTE_MS = 60_000;

/** "12am", "1am" … "11am", "12pm", "1pm" … "11pm", and "12am" again for 24. */
export function hourLabel(hour: number): string {
  const h = hour % 24;
  if (h === 0) return "12am";
  if (h === 12) return "12pm";
  return h < 12 ? `${h}am` : `${h - 12}pm`;
}

const clockMinutes = (instant: string, zone: string) => {
  const { hours, minutes } = clockInZone(instant, zone);
  return hours * 60 + minutes;
};

/** The first hour and the hour after the last row. */
export function hourRange(options: { autoFit: boolean; start: number; end: number; events: readonly CalendarEvent[]; zone: string }): { first: number; last: number } {
  if (!options.autoFit) {
    const first = Math.min(Math.max(options.start, 0), 23);
    return { first, last: Math.max(first + 1, Math.min(options.end, 24)) };
  }
  let first = AUTO_FIT_FIRST;
  let last = AUTO_FIT_LAST;
  for (const event of options.events) {
    if (event.isAllDay) continue;
    const span = eventDaySpan(event, options.zone);
    first = Math.min(first, Math.floor(clockMinutes(event.startDate, options.zone) / 60));
    last = Math.max(last, span.last > span.first ? 24 : Math.ceil(clockMinutes(event.endDate, options.zone) / 60));
  }
  return { first, last };
}

export const rowHeight = (visibleHeight: number, hours: number) => Math.max(MIN_ROW_PX, hours > 0 ? visibleHeight / hours : MIN_ROW_PX);

/** Where a timed event sits in one day's grid: its part of that day, clipped to the grid. */
export function eventBlock(event: CalendarEvent, dayKey: string, grid: { first: number; last: number; row: number }, zone: string): { top: number; height: number } {
  const dayStart = Date.parse(instantFromZoneClock(dayKey, "00:00", zone) ?? `${dayKey}T00:00:00Z`);
  const dayEnd = Date.parse(instantFromZoneClock(addDays(dayKey, 1), "00:00", zone) ?? `${addDays(dayKey, 1)}T00:00:00Z`);
  const start = Math.max(Date.parse(event.startDate), dayStart);
  const end = Math.min(Date.parse(event.endDate), dayEnd);
  const startMinute = start === dayStart ? 0 : clockMinutes(new Date(start).toISOString(), zone);
  const gridStart = grid.first * 60;
  const top = Math.max(0, ((startMinute - gridStart) / 60) * grid.row);
  const height = Math.max(MIN_BLOCK_PX, ((end - start) / MINUTE_MS / 60) * grid.row);
  return { top, height: Math.min(height, Math.max(MIN_BLOCK_PX, (grid.last - grid.first) * grid.row - top)) };
}

export const roundToStep = (minutes: number) => Math.round(minutes / STEP_MINUTES) * STEP_MINUTES;

/** The minute of the day at a height inside the grid, rounded to 15 minutes and kept inside it. */
export function minuteAt(offsetY: number, grid: { first: number; last: number; row: number }): number {
  const minute = grid.first * 60 + roundToStep((offsetY / grid.row) * 60);
  return Math.min(Math.max(minute, grid.first * 60), grid.last * 60);
}

export const clockText = (minute: number) => `${String(Math.floor(minute / 60)).padStart(2, "0")}:${String(minute % 60).padStart(2, "0")}`;

/** An instant at a minute of a day in the zone (minute 1440 is the next midnight). */
export function instantAt(dayKey: string, minute: number, zone: string): string {
  const day = addDays(dayKey, Math.floor(minute / 1440));
  const within = minute % 1440;
  return coreInstant(instantFromZoneClock(day, clockText(within), zone) ?? `${day}T${clockText(within)}:00Z`);
}

/** An event's own times in the form the calendar takes for changes. */
export function timesOf(event: CalendarEvent, zone: string): EventTimes {
  if (!event.isAllDay) return { title: event.title, startDate: event.startDate, endDate: event.endDate, isAllDay: false };
  const span = eventDaySpan(event, zone);
  return { title: event.title, startDate: span.first, endDate: span.last, isAllDay: true };
}

/**
 * The times of an event dragged from one day to another: an all-day event
 * moves by the days between them; a timed event starts at the dropped
 * minute (in the hour grid) or at its old time of day, keeping its length.
 * Null when nothing would change.
 */
export function movedTimes(event: CalendarEvent, fromDay: string, toDay: string, dropMinute: number | null, zone: string): EventTimes | null {
  const days = daysBetween(fromDay, toDay);
  if (event.isAllDay) {
    if (days === 0) return null;
    const own = timesOf(event, zone);
    return { ...own, startDate: addDays(own.startDate, days), endDate: addDays(own.endDate, days) };
  }
  const length = Date.parse(event.endDate) - Date.parse(event.startDate);
  const startDay = eventDaySpan(event, zone).first;
  const minute = dropMinute ?? clockMinutes(event.startDate, zone);
  const start = instantAt(dropMinute === null ? addDays(startDay, days) : toDay, minute, zone);
  if (Date.parse(start) === Date.parse(event.startDate)) return null;
  return { title: event.title, startDate: start, endDate: coreInstant(Date.parse(start) + length), isAllDay: false };
}

export interface EventForm {
  title: string;
  date: string;
  allDay: boolean;
  /** "HH:MM" */
  start: string;
  end: string;
}

export const MIN_EVENT_DATE = "1970-01-01";
export const MAX_EVENT_DATE = "2100-12-31";
export const validEventDate = (date: string) => /^\d{4}-\d{2}-\d{2}$/.test(date) && date >= MIN_EVENT_DATE && date <= MAX_EVENT_DATE && instantFromZoneClock(date, "00:00", "UTC") !== null;

/** A new event's times from the form: the date itself when all day, else the date at each time. */
export function newEventTimes(form: EventForm, zone: string): EventTimes {
  if (form.allDay) return { title: form.title.trim(), startDate: form.date, endDate: form.date, isAllDay: true };
  return { title: form.title.trim(), startDate: instantAt(form.date, minutesOf(form.start), zone), endDate: instantAt(form.date, minutesOf(form.end), zone), isAllDay: false };
}

const minutesOf = (clock: string) => {
  const [h, m] = clock.split(":").map(Number);
  return (h ?? 0) * 60 + (m ?? 0);
};

/**
 * An edited event's times: moved by the days between its old start date and
 * the form's date; an all-day event keeps its span, a timed one takes the
 * form's times on the moved dates.
 */
export function editedTimes(event: CalendarEvent, form: EventForm, zone: string): EventTimes {
  const span = eventDaySpan(event, zone);
  const days = daysBetween(span.first, form.date);
  const title = form.title.trim();
  if (form.allDay) {
    const last = event.isAllDay ? addDays(span.last, days) : form.date;
    return { title, startDate: form.date, endDate: last, isAllDay: true };
  }
  const endDay = event.isAllDay ? form.date : addDays(dayKeyInZone(event.endDate, zone), days);
  return { title, startDate: instantAt(form.date, minutesOf(form.start), zone), endDate: instantAt(endDay, minutesOf(form.end), zone), isAllDay: false };
}

/** The form an event opens with. */
export function formOf(event: CalendarEvent, zone: string): EventForm {
  const span = eventDaySpan(event, zone);
  if (event.isAllDay) return { title: event.title, date: span.first, allDay: true, start: "09:00", end: "10:00" };
  return { title: event.title, date: span.first, allDay: false, start: clockText(clockMinutes(event.startDate, zone)), end: clockText(clockMinutes(event.endDate, zone)) };
}
