// The shared day key "YYYY-MM-DD" and calendar arithmetic on it. Day keys are
// read as UTC dates for arithmetic so that daylight-saving changes never move them.

const DAY_MS = 86_400_000;
const DAY_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

export type Instant = Date | number | string;

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function formatDayKey(year: number, month: number, day: number): string {
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** Year, month (1–12) and day of a valid day key, or null. */
export function parseDayKey(key: string): { year: number; month: number; day: number } | null {
  const match = DAY_KEY.exec(key);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(Date.UTC(year, month - 1, day));
  date.setUTCFullYear(year);
  if (date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return { year, month, day };
}

function utcDayOf(key: string): number {
  const parts = parseDayKey(key);
  if (!parts) throw new RangeError(`Invalid day key: ${key}`);
  const date = new Date(0);
  date.setUTCFullYear(parts.year, parts.month - 1, parts.day);
  return date.getTime();
}

function keyOfUtcDay(ms: number): string {
  const date = new Date(ms);
  return formatDayKey(date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate());
}

export function toDate(instant: Instant): Date {
  return instant instanceof Date ? instant : new Date(instant);
}

/** The local day key of a date (now by default). */
export function todayKey(date: Date = new Date()): string {
  return formatDayKey(date.getFullYear(), date.getMonth() + 1, date.getDate());
}

export function addDays(dayKey: string, days: number): string {
  return keyOfUtcDay(utcDayOf(dayKey) + days * DAY_MS);
}

export function daysBetween(fromKey: string, toKey: string): number {
  return Math.round((utcDayOf(toKey) - utcDayOf(fromKey)) / DAY_MS);
}

/** Weekday number (0 Sunday … 6 Saturday) of a day key. */
export function weekdayOfKey(dayKey: string): number {
  return new Date(utcDayOf(dayKey)).getUTCDay();
}

/** Moves a day range by the days between two keys, keeping at least one day. */
export function shiftDays(startKey: string, endKey: string, fromKey: string, toKey: string): { startDate: string; endDate: string } {
  const offset = daysBetween(fromKey, toKey);
  const length = Math.max(1, daysBetween(startKey, endKey) + 1);
  const startDate = addDays(startKey, offset);
  return { startDate, endDate: addDays(startDate, length - 1) };
}
