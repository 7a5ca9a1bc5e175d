// Relative labels for dates and times in the user's locale and local time.
import { daysBetween, toDate, todayKey, type Instant } from "./dayKey";

type Locale = string | undefined;

const timeText = (date: Date, locale: Locale) => date.toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit" });
const weekdayText = (date: Date, locale: Locale) => date.toLocaleDateString(locale, { weekday: "short" });

function monthDayText(date: Date, now: Date, locale: Locale, weekday: boolean): string {
  return date.toLocaleDateString(locale, {
    ...(weekday ? { weekday: "short" } : {}),
    month: "short",
    day: "numeric",
    ...(date.getFullYear() === now.getFullYear() ? {} : { year: "numeric" }),
  });
}

/** Local calendar days from now's day to the date's day. */
const dayOffset = (date: Date, now: Date) => daysBetween(todayKey(now), todayKey(date));
// Days after today up to the midnight that starts the seventh day from today.
const withinWeek = (offset: number) => offset >= 1 && offset < 7;

export function relativeTimeLabel(instant: Instant, now: Date = new Date(), locale?: string): string {
  const date = toDate(instant);
  const offset = dayOffset(date, now);
  if (offset === 0) return timeText(date, locale);
  if (offset === 1) return `Tomorrow ${timeText(date, locale)}`;
  if (withinWeek(offset)) return `${weekdayText(date, locale)} ${timeText(date, locale)}`;
  return monthDayText(date, now, locale, false);
}

export function compactTimeLabel(instant: Instant, now: Date = new Date(), locale?: string): string {
  const date = toDate(instant);
  const offset = dayOffset(date, now);
  if (offset === 0) return timeText(date, locale);
  if (withinWeek(offset)) return `${weekdayText(date, locale)} ${timeText(date, locale)}`;
  return dateLabel(date, now, locale);
}

export function dateLabel(date: Instant, now: Date = new Date(), locale?: string): string {
  return monthDayText(toDate(date), now, locale, true);
}

export function dateTimeLabel(instant: Instant, now: Date = new Date(), locale?: string): string {
  const date = toDate(instant);
  return `${dateLabel(date, now, locale)}, ${timeText(date, locale)}`;
}
