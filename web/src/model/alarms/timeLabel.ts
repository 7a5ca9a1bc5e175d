// How the alarm and snooze menus show a time.
import { localeWritesDayFirst, parseTimeText } from "./timeText";

/** Weekday, month, day, the year when it is not this year, then the time. */
export function timeLabel(at: number, now: number): string {
  const date = new Date(at);
  const year = date.getFullYear() !== new Date(now).getFullYear() ? { year: "numeric" as const } : {};
  return date.toLocaleString(undefined, { weekday: "short", month: "short", day: "numeric", ...year, hour: "numeric", minute: "2-digit" });
}

/** What the preview reads while a typed time does not parse. */
export const TIME_TEXT_HELP = "Try “fri 3pm” or “oct 12”";

/** The typed time's preview: the time and its label followed by "↵", or null with the help text. */
export function timePreview(text: string, now: number, firstDay: number, dayFirst = localeWritesDayFirst()): { at: number; label: string } | { at: null; label: string } {
  const parsed = parseTimeText(text, new Date(now), { firstDay, dayFirst });
  return parsed ? { at: parsed.getTime(), label: `${timeLabel(parsed.getTime(), now)} ↵` } : { at: null, label: TIME_TEXT_HELP };
}
