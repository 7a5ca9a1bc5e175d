// The three-day view's columns: today moved by the day offset and the two
// days after it, each in the scope of its own date (a dated week in calendar
// mode, else the default plan), numbered by the shown week it falls in.
import type { WeekdayName } from "../appState/types";
import { addDays } from "../dates";
import { scopeOfDate, weekdayNameOf, type PlannerScope, type PlannerState } from "./week";

export interface ThreeDayColumn {
  day: WeekdayName;
  /** The index of the column's scope among the shown scopes (0 or 1). */
  week: number;
  iso: string;
}

export function threeDayColumns(state: Pick<PlannerState, "calendarMode" | "firstDay">, todayIso: string, dayOffset: number): { columns: ThreeDayColumn[]; scopes: PlannerScope[] } {
  const anchor = addDays(todayIso, dayOffset);
  const scopes: PlannerScope[] = [];
  const columns = [0, 1, 2].map((place): ThreeDayColumn => {
    const iso = addDays(anchor, place);
    const scope = scopeOfDate(state, iso);
    let week = scopes.findIndex((shown) => shown.kind === scope.kind && (scope.kind !== "week" || (shown as { weekKey: string }).weekKey === scope.weekKey));
    if (week < 0) week = scopes.push(scope) - 1;
    return { day: weekdayNameOf(iso), week, iso };
  });
  return { columns, scopes };
}
