// The free-text time of the alarm and snooze menus: "in 2 days", "fri 3pm",
// "oct 12", "15h30", "tonight". Everything is computed from a given `now`
// in the local time zone; a time that is not in the future is no answer.
import { dayOnCalendar, monthOf, partOfDayHour, weekdayOf } from "../dates";

export interface TimeTextOptions {
  /** First day of the week for "next week", 0 = Sunday … 6 = Saturday (Monday when unset). */
  firstDay?: number;
  /** Whether "2/3" means 2 March (the user's locale writes the day first). */
  dayFirst?: boolean;
}

const DEFAULT_HOUR = 9;

const MINUTE_UNITS = ["m", "min", "mins", "minute", "minutes"];
const HOUR_UNITS = ["h", "hr", "hrs", "hour", "hours"];
const DAY_UNITS = ["d", "day", "days"];
const WEEK_UNITS = ["w", "wk", "wks", "week", "weeks"];
const MONTH_UNITS = ["mo", "mos", "month", "months"];

/** Whether the user's locale writes the day before the month. */
export function localeWritesDayFirst(locale?: string): boolean {
  const parts = new Intl.DateTimeFormat(locale, { day: "numeric", month: "numeric" }).formatToParts(new Date(2000, 10, 22));
  return parts.findIndex((p) => p.type === "day") < parts.findIndex((p) => p.type === "month");
}

function atTime(day: Date, hour: number, minute = 0): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), hour, minute, 0, 0);
}

function addDays(day: Date, days: number): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate() + days);
}

/** The same day `months` later, clamped to that month's last day. */
export function addMonthsClamped(day: Date, months: number): Date {
  const first = new Date(day.getFullYear(), day.getMonth() + months, 1);
  const last = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
  return new Date(first.getFullYear(), first.getMonth(), Math.min(day.getDate(), last));
}

function roundToMinute(ms: number): Date {
  return new Date(Math.round(ms / 60_000) * 60_000);
}

/** The next `weekday` at least one day after `now`. */
export function nextWeekday(now: Date, weekday: number): Date {
  const ahead = ((weekday - now.getDay() + 7) % 7) || 7;
  return addDays(now, ahead);
}

function duration(text: string, now: Date): Date | null | undefined {
  const match = /^(?:in )?(\d+(?:\.\d+)?|an|a|one) ?([a-z]+)$/.exec(text);
  if (!match) return undefined;
  const amount = /\d/.test(match[1]!) ? Number(match[1]) : 1;
  const unit = match[2]!;
  if (MINUTE_UNITS.includes(unit)) return roundToMinute(now.getTime() + amount * 60_000);
  if (HOUR_UNITS.includes(unit)) return roundToMinute(now.getTime() + amount * 3_600_000);
  const whole = Number.isInteger(amount) && amount > 0;
  if (DAY_UNITS.includes(unit)) return whole ? atTime(addDays(now, amount), DEFAULT_HOUR) : null;
  if (WEEK_UNITS.includes(unit)) return whole ? atTime(addDays(now, amount * 7), DEFAULT_HOUR) : null;
  if (MONTH_UNITS.includes(unit)) return whole ? atTime(addMonthsClamped(now, amount), DEFAULT_HOUR) : null;
  return undefined;
}

interface TimeOfDay {
  hour: number;
  minute: number;
  word?: string;
}

/** Takes the time out of the text: the time (null when it is impossible) and what is left. */
function takeTime(text: string): { time: TimeOfDay | null | undefined; rest: string } {
  const cut = (match: RegExpExecArray) => (text.slice(0, match.index) + " " + text.slice(match.index + match[0].length)).replace(/\s+/g, " ").trim();
  let match = /(?:\bat )?\b(\d{1,2})(?::(\d{2}))? ?(am|pm|a|p)\b/.exec(text);
  if (match) {
    const hour = Number(match[1]);
    const minute = match[2] ? Number(match[2]) : 0;
    if (hour < 1 || hour > 12 || minute > 59) return { time: null, rest: "" };
    const pm = match[3]!.startsWith("p");
    return { time: { hour: (hour % 12) + (pm ? 12 : 0), minute }, rest: cut(match) };
  }
  match = /(?:\bat )?\b(\d{1,2})[:h](\d{2})\b/.exec(text);
  if (match) {
    const hour = Number(match[1]);
    const minute = Number(match[2]);
    if (hour > 23 || minute > 59) return { time: null, rest: "" };
    return { time: { hour, minute }, rest: cut(match) };
  }
  match = /\bat (\d{1,2})\b/.exec(text);
  if (match) {
    let hour = Number(match[1]);
    if (hour >= 1 && hour <= 6) hour += 12;
    if (hour > 23) return { time: null, rest: "" };
    return { time: { hour, minute: 0 }, rest: cut(match) };
  }
  match = /(?:\bthis |\bin the )?\b(morning|noon|midday|afternoon|evening|tonight|night)\b/.exec(text);
  if (match) return { time: { hour: partOfDayHour(match[1]!)!, minute: 0, word: match[1] }, rest: cut(match) };
  match = /^(\d{1,2})$/.exec(text);
  if (match) {
    const hour = Number(match[1]);
    if (hour > 23) return { time: null, rest: "" };
    return { time: { hour, minute: 0 }, rest: "" };
  }
  return { time: undefined, rest: text };
}

function year(text: string | undefined): number | undefined {
  return text === undefined ? undefined : Number(text);
}

/** The day the text names; undefined when it names none, null when it cannot be a day. */
function takeDay(text: string, now: Date, options: TimeTextOptions): Date | null | undefined {
  const rest = text.replace(/^(?:on|this) /, "").trim();
  if (rest === "") return undefined;
  if (rest === "today" || rest === "tod") return now;
  if (["tomorrow", "tmrw", "tmr", "tom"].includes(rest)) return addDays(now, 1);
  if (rest === "weekend" || rest === "the weekend") return nextWeekday(now, 6);
  if (rest === "next week") return nextWeekday(now, options.firstDay ?? 1);
  if (rest === "next month") return addMonthsClamped(now, 1);
  const weekday = /^(?:next )?([a-z]+)$/.exec(rest);
  const named = weekday ? weekdayOf(weekday[1]!) : null;
  if (named !== null) return nextWeekday(now, named);
  let match = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(rest);
  if (match) return dayOnCalendar(now, Number(match[2]), Number(match[3]), Number(match[1]));
  match = /^(\d{1,2})([./])(\d{1,2})(?:\2(\d{4}|\d{2}))?$/.exec(rest);
  if (match) {
    const dayFirst = match[2] === "." || options.dayFirst === true;
    const [a, b] = [Number(match[1]), Number(match[3])];
    return dayOnCalendar(now, dayFirst ? b : a, dayFirst ? a : b, year(match[4]));
  }
  match = /^([a-z]+) (\d{1,2})(?:st|nd|rd|th)?(?: (\d{4}))?$/.exec(rest);
  if (match && monthOf(match[1]!) !== null) return dayOnCalendar(now, monthOf(match[1]!)!, Number(match[2]), year(match[3]));
  match = /^(\d{1,2})(?:st|nd|rd|th)?(?: of)? ([a-z]+)(?: (\d{4}))?$/.exec(rest);
  if (match && monthOf(match[2]!) !== null) return dayOnCalendar(now, monthOf(match[2]!)!, Number(match[1]), year(match[3]));
  return null;
}

/** The time the text names, or null. */
export function parseTimeText(input: string, now: Date, options: TimeTextOptions = {}): Date | null {
  const text = input.toLowerCase().replace(/,/g, " ").replace(/\s+/g, " ").trim();
  if (!text) return null;
  const future = (date: Date | null) => (date && date.getTime() > now.getTime() ? date : null);
  const span = duration(text, now);
  if (span !== undefined) return future(span);
  const { time, rest } = takeTime(text);
  if (time === null) return null;
  const day = takeDay(rest, now, options);
  if (day === null) return null;
  if (day !== undefined) return future(atTime(day, time?.hour ?? DEFAULT_HOUR, time?.minute ?? 0));
  if (!time) return null;
  const today = atTime(now, time.hour, time.minute);
  if (today.getTime() > now.getTime() || time.word === "tonight") return future(today);
  return future(atTime(addDays(now, 1), time.hour, time.minute));
}
