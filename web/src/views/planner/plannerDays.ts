// The planner's days and dates: which weekdays show, in which order, on which
// dates, and how positions among the shown items map to the full lists.
import type { WeekdayName } from "../../model/appState/types";
import { WEEKDAYS } from "../../model/appState/types";
import { addDays, weekdayOfKey, WEEKDAY_NAMES } from "../../model/dates";
import type { PlannerScope } from "../../model/planner";

export const TWO_LETTER: Record<WeekdayName, string> = {
  Monday: "Mo", Tuesday: "Tu", Wednesday: "We", Thursday: "Th", Friday: "Fr", Saturday: "Sa", Sunday: "Su",
};
export const NARROW_COLUMN_PX = 90;
export const HOUR_GUTTER_PX = 42;

const isWeekday = (day: string): day is WeekdayName => (WEEKDAYS as readonly string[]).includes(day);

/** The seven weekdays from the first day; any stored weekday may start the week (Monday when unknown). */
export function weekdaysFrom(firstDay: string): WeekdayName[] {
  const start = WEEKDAYS.indexOf(isWeekday(firstDay) ? firstDay : "Monday");
  return WEEKDAYS.map((_, i) => WEEKDAYS[(start + i) % 7]!);
}

/** The first date of the shown week: a dated scope's key, else the week of today moved by the offset. */
export function plannerWeekStartIso({ scope, todayIsoDate, firstDay, weekOffset }: { scope: PlannerScope | null; todayIsoDate: string; firstDay: string; weekOffset: number }): string {
  if (scope?.kind === "week") return scope.weekKey;
  const first = WEEKDAY_NAMES.indexOf(isWeekday(firstDay) ? firstDay : "Monday");
  const start = addDays(todayIsoDate, -((weekdayOfKey(todayIsoDate) - first + 7) % 7));
  return addDays(start, 7 * weekOffset);
}

export interface ShownDay {
  day: WeekdayName;
  iso: string;
}

/** The days shown, in week order with their dates; hidden days and days without a record are left out, the dates still count from the first day. */
export function shownDays(weekStart: string, firstDay: string, hidden: readonly string[], present: ReadonlySet<string>): ShownDay[] {
  return weekdaysFrom(firstDay)
    .map((day, place) => ({ day, iso: addDays(weekStart, place) }))
    .filter(({ day }) => !hidden.includes(day) && present.has(day));
}

/** Whether the day names shrink to two letters at this width. */
export function narrowColumns(rowWidth: number, columns: number, hourGrid: boolean): boolean {
  const width = (rowWidth - (hourGrid ? HOUR_GUTTER_PX : 0)) / (columns > 0 ? columns : 7);
  return width < NARROW_COLUMN_PX;
}

/** The visible entries of a list with their indices in the full list. */
export function indexVisiblePlannerEntries<T>(list: readonly T[], isVisible: (entry: T) => boolean): { entry: T; index: number }[] {
  return list.flatMap((entry, index) => (isVisible(entry) ? [{ entry, index }] : []));
}

/** The full-list index of a visible slot; past the last visible entry, the fallback. */
export function plannerRawInsertIndex(rawIndices: readonly number[], slot: number, fallback: number): number {
  return slot < rawIndices.length ? rawIndices[slot]! : fallback;
}
