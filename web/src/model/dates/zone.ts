// Instants, day keys and wall-clock times in named time zones, through Intl.
import { addDays, formatDayKey, parseDayKey, toDate, weekdayOfKey, type Instant } from "./dayKey";
import { WEEKDAY_NAMES } from "./words";

// Gregorian calendar and Latin digits whatever the user's locale.
const ZONE_LOCALE = "en-US-u-ca-gregory-nu-latn";
const formatters = new Map<string, Intl.DateTimeFormat>();

function zoneFormatter(zone: string): Intl.DateTimeFormat {
  let formatter = formatters.get(zone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(ZONE_LOCALE, {
      timeZone: zone,
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
      hourCycle: "h23",
      era: "short",
    });
    formatters.set(zone, formatter);
  }
  return formatter;
}

interface WallClock {
  year: number;
  month: number;
  day: number;
  hours: number;
  minutes: number;
}

function wallClock(instant: Instant, zone: string): WallClock {
  const fail = () => new Error(`Unable to format a calendar date in ${zone}`);
  let parts: Intl.DateTimeFormatPart[];
  try {
    parts = zoneFormatter(zone).formatToParts(toDate(instant));
  } catch {
    throw fail();
  }
  const read = (type: Intl.DateTimeFormatPartTypes) => {
    const text = parts.find((part) => part.type === type)?.value;
    if (text === undefined || !/^\d+$/.test(text)) throw fail();
    return Number(text);
  };
  const era = parts.find((part) => part.type === "era")?.value;
  const year = read("year");
  return {
    year: era === "BC" ? 1 - year : year,
    month: read("month"),
    day: read("day"),
    hours: read("hour"),
    minutes: read("minute"),
  };
}

export function isTimeZone(name: string): boolean {
  if (!name) return false;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: name });
    return true;
  } catch {
    return false;
  }
}

export function dayKeyInZone(instant: Instant, zone: string): string {
  const clock = wallClock(instant, zone);
  return formatDayKey(clock.year, clock.month, clock.day);
}

export function clockInZone(instant: Instant, zone: string): { hours: number; minutes: number } {
  const { hours, minutes } = wallClock(instant, zone);
  return { hours, minutes };
}

export function clockLabelInZone(instant: Instant, zone: string): string {
  const { hours, minutes } = wallClock(instant, zone);
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  return `${hour12}:${String(minutes).padStart(2, "0")} ${hours < 12 ? "AM" : "PM"}`;
}

const CLOCK = /^(\d{2}):(\d{2})$/;

function wallAsUtc(year: number, month: number, day: number, hours: number, minutes: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  date.setUTCHours(hours, minutes, 0, 0);
  return date.getTime();
}

/**
 * The instant at which the zone's wall clock shows a day and an "HH:MM" time,
 * as an ISO text; null for a malformed day or time. In a gap (clocks jumping
 * forward) the result is the instant the corrections settle on.
 */
export function instantFromZoneClock(dayKey: string, time: string, zone: string): string | null {
  const day = parseDayKey(dayKey);
  const clock = CLOCK.exec(time);
  if (!day || !clock) return null;
  const [hours, minutes] = [Number(clock[1]), Number(clock[2])];
  if (hours > 23 || minutes > 59) return null;
  const wanted = wallAsUtc(day.year, day.month, day.day, hours, minutes);
  let guess = wanted;
  for (let attempt = 0; attempt < 3; attempt++) {
    const seen = wallClock(guess, zone);
    const difference = wanted - wallAsUtc(seen.year, seen.month, seen.day, seen.hours, seen.minutes);
    if (difference === 0) break;
    guess += difference;
  }
  return new Date(guess).toISOString();
}

/** Day keys of an event whose end is exclusive. */
export function eventDays(startInstant: Instant, endInstant: Instant, zone: string): { startDate: string; endDate: string } {
  const startDate = dayKeyInZone(startInstant, zone);
  const lastDay = addDays(dayKeyInZone(endInstant, zone), -1);
  return { startDate, endDate: lastDay > startDate ? lastDay : startDate };
}

/** The first day of the week holding the instant, plus whole weeks. */
export function weekStart(instant: Instant, zone: string, firstWeekday: string, weeksAhead = 0): string {
  const day = dayKeyInZone(instant, zone);
  const named = WEEKDAY_NAMES.findIndex((name) => name.toLowerCase() === firstWeekday.trim().toLowerCase());
  const first = named < 0 ? 1 : named;
  const back = (weekdayOfKey(day) - first + 7) % 7;
  return addDays(day, 7 * weeksAhead - back);
}
