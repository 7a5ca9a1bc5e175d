// The workspace's month: six weeks from the Monday on or before the first,
// and each scheduled post on its local day in the workspace's time zone.
import { wallTimeOf } from "../schedule";
import type { CalendarItem } from "./records";

const MONTH = /^(\d{4})-(0[1-9]|1[0-2])$/;
const DAY_MS = 86_400_000;
const dayKey = (utcMidnight: number) => new Date(utcMidnight).toISOString().slice(0, 10);

export interface CalendarDay {
  day: string;
  inMonth: boolean;
  today: boolean;
  items: CalendarItem[];
}

/** The zone itself when the clock knows it, else "UTC". */
export function workspaceZone(zone: string | undefined): string {
  if (!zone) return "UTC";
  try {
    new Intl.DateTimeFormat(undefined, { timeZone: zone });
    return zone;
  } catch {
    return "UTC";
  }
}

/** The first and last day of a "YYYY-MM" month. */
export function monthRange(month: string): { first: string; last: string } {
  const [, year, number] = MONTH.exec(month) ?? [];
  if (!year || !number) throw new Error(`Invalid month: ${month}`);
  const first = Date.UTC(Number(year), Number(number) - 1, 1);
  const last = Date.UTC(Number(year), Number(number), 0);
  return { first: dayKey(first), last: dayKey(last) };
}

export function shiftMonth(month: string, by: number): string {
  const { first } = monthRange(month);
  const date = new Date(`${first}T00:00:00Z`);
  date.setUTCMonth(date.getUTCMonth() + by);
  return date.toISOString().slice(0, 7);
}

export function monthGrid(month: string, items: readonly CalendarItem[], zone: string, now: number): CalendarDay[] {
  const { first } = monthRange(month);
  const start = Date.parse(`${first}T00:00:00Z`);
  const weekday = (new Date(start).getUTCDay() + 6) % 7; // Monday is 0
  const today = wallTimeOf(now, zone).slice(0, 10);
  const placed = new Map<string, CalendarItem[]>();
  const sorted = [...items].sort((a, b) => Date.parse(a.startIso) - Date.parse(b.startIso) || a.key.localeCompare(b.key));
  for (const item of sorted) {
    const at = Date.parse(item.startIso);
    if (Number.isNaN(at)) continue;
    const day = wallTimeOf(at, zone).slice(0, 10);
    placed.set(day, [...(placed.get(day) ?? []), item]);
  }
  return Array.from({ length: 42 }, (_, i) => {
    const day = dayKey(start + (i - weekday) * DAY_MS);
    return { day, inMonth: day.slice(0, 7) === month, today: day === today, items: placed.get(day) ?? [] };
  });
}
