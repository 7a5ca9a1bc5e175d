// Word tables of the typed time grammar.

export const WEEKDAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;
export const WEEK_SETTING_DAYS = [1, 2, 3, 4, 5, 6, 7] as const;

const MONTH_NAMES = [
  "january", "february", "march", "april", "may", "june",
  "july", "august", "september", "october", "november", "december",
];

const PARTS_OF_DAY: Record<string, number> = {
  morning: 9,
  noon: 12,
  midday: 12,
  afternoon: 14,
  evening: 18,
  tonight: 20,
  night: 20,
};

/** Weekday number (0 Sunday … 6 Saturday) a word names, or null. */
export function weekdayOf(word: string): number | null {
  const text = word.trim().toLowerCase();
  if (text.length < 3) return null;
  const index = WEEKDAY_NAMES.findIndex((name) => name.toLowerCase().startsWith(text));
  return index < 0 ? null : index;
}

/** Month number (1 January … 12 December) a word names, or null. */
export function monthOf(word: string): number | null {
  const text = word.trim().toLowerCase();
  if (text === "sept") return 9;
  if (text.length < 3) return null;
  const index = MONTH_NAMES.findIndex((name) => name.startsWith(text));
  return index < 0 ? null : index + 1;
}

export function partOfDayHour(word: string): number | null {
  const text = word.trim().toLowerCase();
  return Object.hasOwn(PARTS_OF_DAY, text) ? PARTS_OF_DAY[text]! : null;
}

/**
 * Local midnight of a typed calendar day (month 1–12), or null when the day
 * does not exist. Without a year, a day already past moves to next year.
 */
export function dayOnCalendar(now: Date, month: number, day: number, year?: number): Date | null {
  const build = (y: number) => {
    const date = new Date(y, month - 1, day);
    date.setFullYear(y);
    return date.getFullYear() === y && date.getMonth() === month - 1 && date.getDate() === day ? date : null;
  };
  if (year !== undefined) return build(year < 100 ? 2000 + year : year);
  const thisYear = build(now.getFullYear());
  const todayMidnight = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  if (thisYear && thisYear.getTime() >= todayMidnight.getTime()) return thisYear;
  return build(now.getFullYear() + 1);
}

/** The local date so many days later at an hour; calendar arithmetic keeps the hour across DST. */
export function dayAt(date: Date, daysAhead: number, hour: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + daysAhead, hour, 0, 0, 0);
}
