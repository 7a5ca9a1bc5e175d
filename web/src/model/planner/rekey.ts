// Changes that touch the planner's dated weeks as a whole: a new first day of
// the week, and calendar mode switched on or off.
import type { DayAssignment, WeekAssignments, WeekdayName } from "../appState/types";
import { WEEKDAYS } from "../appState/types";
import { addDays } from "../dates";
import { readScope, repeatingWeek, scopeOfDate, weekdayNameOf, weekKeyOf, type PlannerState } from "./week";

const emptyDay = (day: WeekdayName): DayAssignment => ({ day, filePaths: [], plannerTasks: [], boardColumns: [] });

/**
 * Re-keys the stored weeks for a new first day: every stored week is split
 * into the weeks of the new start that overlap it; each day comes from the
 * stored week holding its date, or from the repeat rules when none does.
 * Any weekday may start the week; nothing is lost, since every stored day
 * lands in exactly one new week.
 */
export function rekeyWeeks<S extends PlannerState>(state: S, firstDay: string): S {
  const oldFirst = state.firstDay;
  const stored = state.weeklyPlannerData;
  const oldKeys = Object.keys(stored);
  const newKeys = new Set<string>();
  for (const key of oldKeys) for (let offset = 0; offset < 7; offset += 1) newKeys.add(weekKeyOf(addDays(key, offset), firstDay));
  const weekly: Record<string, WeekAssignments> = {};
  for (const newKey of [...newKeys].sort()) {
    const derived = repeatingWeek(state, newKey);
    const days = new Map<WeekdayName, DayAssignment>();
    for (let offset = 0; offset < 7; offset += 1) {
      const date = addDays(newKey, offset);
      const day = weekdayNameOf(date);
      const source = stored[weekKeyOf(date, oldFirst)];
      days.set(day, source?.find((d) => d.day === day) ?? derived.find((d) => d.day === day) ?? emptyDay(day));
    }
    weekly[newKey] = WEEKDAYS.map((day) => days.get(day)!);
  }
  return { ...state, firstDay, weeklyPlannerData: weekly };
}

/** Calendar mode on copies the default plan into this week; off makes this week the default plan. */
export function switchCalendarMode<S extends PlannerState>(state: S, on: boolean, today: string): S {
  if (!!state.calendarMode === on) return state;
  const weekKey = weekKeyOf(today, state.firstDay);
  if (on) {
    const copy = state.plannerAssignments.map((day) => ({ ...day }));
    return { ...state, calendarMode: true, weeklyPlannerData: { ...state.weeklyPlannerData, [weekKey]: copy } };
  }
  const current = readScope(state, scopeOfDate({ ...state, calendarMode: true }, today));
  return { ...state, calendarMode: false, plannerAssignments: current.map((day) => ({ ...day })) };
}
