// Planner references whose target is gone: board columns of boards or columns
// that no longer exist, and Projects or Folders that no longer exist, leave
// every day (default plan and dated weeks) and the repeat rules.
import type { CollectionKind, DayAssignment, WeekAssignments } from "../appState/types";
import type { PlannerState } from "./week";

export interface KnownTargets {
  boardColumn(boardId: string, columnId: string): boolean;
  collection(kind: CollectionKind, targetId: string): boolean;
}

function cleanDay(day: DayAssignment, known: KnownTargets): DayAssignment {
  const columns = day.boardColumns.filter((ref) => known.boardColumn(ref.boardId, ref.columnId));
  const collections = day.collections?.filter((ref) => known.collection(ref.kind, ref.targetId));
  if (columns.length === day.boardColumns.length && collections?.length === day.collections?.length) return day;
  const { collections: _before, ...rest } = day;
  return { ...rest, boardColumns: columns, ...(collections && collections.length > 0 ? { collections } : {}) };
}

function cleanWeek(week: WeekAssignments, known: KnownTargets): WeekAssignments {
  const next = week.map((day) => cleanDay(day, known));
  return next.some((day, index) => day !== week[index]) ? next : week;
}

/** The state without references to missing targets; the state itself when none were found. */
export function withoutMissingTargets<S extends PlannerState>(state: S, known: KnownTargets): S {
  const assignments = cleanWeek(state.plannerAssignments, known);
  const weeks = Object.entries(state.weeklyPlannerData).map(([key, week]) => [key, cleanWeek(week, known)] as const);
  const weeksChanged = weeks.some(([key, week]) => week !== state.weeklyPlannerData[key]);
  const rules = state.repeatingPlannerCollections.filter((rule) => known.collection(rule.kind, rule.targetId));
  if (assignments === state.plannerAssignments && !weeksChanged && rules.length === state.repeatingPlannerCollections.length) return state;
  return {
    ...state,
    plannerAssignments: assignments,
    ...(weeksChanged ? { weeklyPlannerData: Object.fromEntries(weeks) } : {}),
    ...(rules.length !== state.repeatingPlannerCollections.length ? { repeatingPlannerCollections: rules } : {}),
  };
}
