// The alarm calendar: a month of days from the week's first day and the
// chosen day's 96 quarter-hour times. Pure, computed from a given `now`.

export const TIMES_PER_DAY = 96;
const DEFAULT_TIME_INDEX = 9 * 4;
const HEADS = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];

export interface CalendarDay {
  date: Date;
  inMonth: boolean;
  past: boolean;
  today: boolean;
}

export function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** Two-letter weekday heads from the week's first day (0 = Sunday). */
export function weekdayHeads(firstDay: number): string[] {
  return HEADS.map((_, i) => HEADS[(firstDay + i) % 7]!);
}

/** Weeks of the month holding `month`: six rows, or five when the sixth holds none of its days. */
export function monthGrid(month: Date, firstDay: number, now: Date): CalendarDay[][] {
  const first = new Date(month.getFullYear(), month.getMonth(), 1);
  const back = (first.getDay() - firstDay + 7) % 7;
  const today = startOfDay(now);
  const weeks: CalendarDay[][] = [];
  for (let row = 0; row < 6; row++) {
    const week: CalendarDay[] = [];
    for (let column = 0; column < 7; column++) {
      const date = new Date(first.getFullYear(), first.getMonth(), 1 - back + row * 7 + column);
      week.push({ date, inMonth: date.getMonth() === first.getMonth(), past: date < today, today: sameDay(date, today) });
    }
    weeks.push(week);
  }
  if (!weeks[5]!.some((day) => day.inMonth)) weeks.pop();
  return weeks;
}

/** Whether "Previous month" leads anywhere: not from the current month or earlier. */
export function canGoBack(month: Date, now: Date): boolean {
  return month.getFullYear() * 12 + month.getMonth() > now.getFullYear() * 12 + now.getMonth();
}

/** The chosen day's times every 15 minutes; those not after `now` are past. */
export function dayTimes(day: Date, now: Date): { at: number; past: boolean }[] {
  return Array.from({ length: TIMES_PER_DAY }, (_, i) => {
    const at = new Date(day.getFullYear(), day.getMonth(), day.getDate(), 0, i * 15).getTime();
    return { at, past: at <= now.getTime() };
  });
}

/** The time the column scrolls to: today the first future time, other days 9:00. */
export function initialTimeIndex(day: Date, now: Date): number {
  if (!sameDay(day, now)) return DEFAULT_TIME_INDEX;
  const index = dayTimes(day, now).findIndex((time) => !time.past);
  return index < 0 ? TIMES_PER_DAY - 1 : index;
}
