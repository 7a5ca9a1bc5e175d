// Where the Planner keeps files, tasks, board columns and collections placed on
// the days of a week, and the edits that move them around.
import type {
  AppStateData, DayAssignment, PlannerCollection, RepeatingPlannerCollection, RepeatingPlannerFile, RolloverPlannerFile, WeekAssignments, WeekdayName,
} from "../appState/types";
import { WEEKDAYS } from "../appState/types";
import { addDays, parseDayKey, weekdayOfKey, WEEKDAY_NAMES } from "../dates";

export type PlannerScope = { kind: "default" } | { kind: "week"; weekKey: string } | { kind: "repeating" };
export type PlannerList = "filePaths" | "plannerTasks" | "boardColumns" | "collections";

export type PlannerState = Pick<
  AppStateData,
  "plannerAssignments" | "weeklyPlannerData" | "repeatingPlannerFiles" | "repeatingPlannerCollections" | "rolloverPlannerFiles" | "calendarMode" | "firstDay"
> & Record<string, unknown>;

export interface PlannerPosition {
  scope: PlannerScope;
  day: WeekdayName;
  index: number;
}

export function weekdayNameOf(dayKey: string): WeekdayName {
  return WEEKDAY_NAMES[weekdayOfKey(dayKey)]!;
}

/** The date of the first day of the week holding `dayKey`; Monday starts the week unless `firstDay` names another day. */
export function weekKeyOf(dayKey: string, firstDay: string | undefined): string {
  const first = WEEKDAY_NAMES.indexOf((WEEKDAYS.includes(firstDay as WeekdayName) ? firstDay : "Monday") as WeekdayName);
  return addDays(dayKey, -((weekdayOfKey(dayKey) - first + 7) % 7));
}

export function scopeOfDate(state: Pick<PlannerState, "calendarMode" | "firstDay">, dayKey: string): PlannerScope {
  return state.calendarMode ? { kind: "week", weekKey: weekKeyOf(dayKey, state.firstDay) } : { kind: "default" };
}

export function ruleApplies(rule: { from?: string; until?: string }, weekKey?: string): boolean {
  if (weekKey === undefined) return true;
  return !(rule.from !== undefined && weekKey < rule.from) && !(rule.until !== undefined && weekKey > rule.until);
}

export function repeatCollectionId(rule: Pick<RepeatingPlannerCollection, "kind" | "targetId" | "day">): string {
  return `repeat:${rule.kind}:${rule.targetId}:${rule.day}`;
}

/** The week the repeat rules make; all rules when no week is given. */
export function repeatingWeek(state: Pick<PlannerState, "repeatingPlannerFiles" | "repeatingPlannerCollections">, weekKey?: string): WeekAssignments {
  return WEEKDAYS.map((day) => {
    const files = state.repeatingPlannerFiles.filter((r) => r.day === day && ruleApplies(r, weekKey)).map((r) => r.filePath);
    const collections = state.repeatingPlannerCollections
      .filter((r) => r.day === day && ruleApplies(r, weekKey))
      .map((r): PlannerCollection => ({ id: repeatCollectionId(r), kind: r.kind, targetId: r.targetId }));
    return { day, filePaths: [...new Set(files)], plannerTasks: [], boardColumns: [], ...(collections.length > 0 ? { collections } : {}) };
  });
}

export function readScope(state: PlannerState, scope: PlannerScope): WeekAssignments {
  if (scope.kind === "default") return state.plannerAssignments;
  if (scope.kind === "repeating") return repeatingWeek(state);
  return state.weeklyPlannerData[scope.weekKey] ?? repeatingWeek(state, scope.weekKey);
}

export function writeScope<S extends PlannerState>(state: S, scope: PlannerScope, week: WeekAssignments): S {
  if (scope.kind === "repeating") return state;
  if (scope.kind === "default") return week === state.plannerAssignments ? state : { ...state, plannerAssignments: week };
  if (week === state.weeklyPlannerData[scope.weekKey]) return state;
  return { ...state, weeklyPlannerData: { ...state.weeklyPlannerData, [scope.weekKey]: week } };
}

/** Stores the derived week of a dated scope before its first edit. */
export function ensureStoredWeek<S extends PlannerState>(state: S, scope: PlannerScope): S {
  if (scope.kind !== "week" || state.weeklyPlannerData[scope.weekKey]) return state;
  return writeScope(state, scope, repeatingWeek(state, scope.weekKey));
}

type Item = string | { id?: string; taskId?: string };

function itemKey(list: PlannerList, item: Item): string {
  if (typeof item === "string") return item;
  return (list === "plannerTasks" ? item.taskId : item.id) ?? "";
}

function listOf(day: DayAssignment, list: PlannerList): Item[] {
  return ((day[list] as Item[] | undefined) ?? []) as Item[];
}

function withList(week: WeekAssignments, dayName: WeekdayName, list: PlannerList, items: Item[]): WeekAssignments {
  return week.map((day) => (day.day === dayName ? ({ ...day, [list]: items } as DayAssignment) : day));
}

const clamp = (index: number, length: number) => Math.max(0, Math.min(Number.isFinite(index) ? Math.trunc(index) : length, length));

/** The item at a position when it is the one expected (a file path or an item id). */
function itemAt(state: PlannerState, list: PlannerList, at: PlannerPosition, expected: string): Item | undefined {
  if (!Number.isInteger(at.index) || at.index < 0) return undefined;
  const day = readScope(state, at.scope).find((d) => d.day === at.day);
  const item = day ? listOf(day, list)[at.index] : undefined;
  return item !== undefined && itemKey(list, item) === expected ? item : undefined;
}

function sameScope(a: PlannerScope, b: PlannerScope): boolean {
  return a.kind === b.kind && (a.kind !== "week" || a.weekKey === (b as { weekKey: string }).weekKey);
}

function place<S extends PlannerState>(state: S, list: PlannerList, from: PlannerPosition | undefined, to: PlannerPosition, item: Item): S {
  let next = from ? ensureStoredWeek(state, from.scope) : state;
  if (from) {
    const week = readScope(next, from.scope);
    const items = listOf(week.find((d) => d.day === from.day)!, list).filter((_, i) => i !== from.index);
    next = writeScope(next, from.scope, withList(week, from.day, list, items));
  }
  next = ensureStoredWeek(next, to.scope);
  const week = readScope(next, to.scope);
  const items = [...listOf(week.find((d) => d.day === to.day)!, list)];
  const sameList = from !== undefined && sameScope(from.scope, to.scope) && from.day === to.day;
  const target = sameList && to.index > from.index ? to.index - 1 : to.index;
  items.splice(clamp(target, items.length), 0, item);
  return writeScope(next, to.scope, withList(week, to.day, list, items));
}

/** Moves the expected item; the state itself when the move is refused. */
export function movePlannerItem<S extends PlannerState>(state: S, list: PlannerList, from: PlannerPosition, to: PlannerPosition, expected: string): S {
  if (from.scope.kind === "repeating" || to.scope.kind === "repeating") return state;
  const item = itemAt(state, list, from, expected);
  return item === undefined ? state : place(state, list, from, to, item);
}

export function copyPlannerItem<S extends PlannerState>(state: S, list: PlannerList, from: PlannerPosition, to: PlannerPosition, expected: string): S {
  if (to.scope.kind === "repeating") return state;
  const item = itemAt(state, list, from, expected);
  return item === undefined ? state : place(state, list, undefined, to, typeof item === "string" ? item : { ...item });
}

export function removePlannerItem<S extends PlannerState>(state: S, list: PlannerList, at: PlannerPosition, expected: string): S {
  if (at.scope.kind === "repeating" || itemAt(state, list, at, expected) === undefined) return state;
  const next = ensureStoredWeek(state, at.scope);
  const week = readScope(next, at.scope);
  const items = listOf(week.find((d) => d.day === at.day)!, list).filter((_, i) => i !== at.index);
  return writeScope(next, at.scope, withList(week, at.day, list, items));
}

/** Drops a collection from every day, or from one day; a day left without any loses the member. */
export function removeCollection(week: WeekAssignments, kind: PlannerCollection["kind"], targetId: string, day?: WeekdayName): WeekAssignments {
  let changed = false;
  const next = week.map((entry) => {
    if ((day !== undefined && entry.day !== day) || !entry.collections) return entry;
    const kept = entry.collections.filter((c) => !(c.kind === kind && c.targetId === targetId));
    if (kept.length === entry.collections.length) return entry;
    changed = true;
    const { collections: _removed, ...rest } = entry;
    return (kept.length > 0 ? { ...rest, collections: kept } : rest) as DayAssignment;
  });
  return changed ? next : week;
}

/** Adds a file to a day of a list of day entries, keeping one occurrence; the same list when it is there once. */
export function addFileToDay<D extends readonly DayAssignment[]>(days: D, day: WeekdayName, filePath: string): D | DayAssignment[] {
  const index = days.findIndex((d) => d.day === day);
  if (index < 0) return [...days, { day, filePaths: [filePath], plannerTasks: [], boardColumns: [] }];
  const paths = days[index]!.filePaths;
  const count = paths.filter((p) => p === filePath).length;
  if (count === 1) return days;
  const filePaths = count === 0 ? [...paths, filePath] : paths.filter((p, i) => p !== filePath || paths.indexOf(p) === i);
  return days.map((d, i) => (i === index ? { ...d, filePaths } : d));
}

/** Removes the file's first occurrence from the first entry of that day listing it; the same list when none does. */
export function removeFileFromDay<D extends readonly DayAssignment[]>(days: D, day: WeekdayName, filePath: string): D | DayAssignment[] {
  const index = days.findIndex((d) => d.day === day && d.filePaths.includes(filePath));
  if (index < 0) return days;
  const paths = days[index]!.filePaths;
  const at = paths.indexOf(filePath);
  return days.map((d, i) => (i === index ? { ...d, filePaths: [...paths.slice(0, at), ...paths.slice(at + 1)] } : d));
}

function cleanRollovers(records: readonly RolloverPlannerFile[]): RolloverPlannerFile[] {
  const seen = new Set<string>();
  return records.filter((r) => {
    if (typeof r.filePath !== "string" || r.filePath === "" || parseDayKey(r.lastRolledDate) === null || seen.has(r.filePath)) return false;
    seen.add(r.filePath);
    return true;
  });
}

/** Turns rolling a file over to the next day on or off, as of `today`. */
export function setRollover<S extends PlannerState>(state: S, filePath: string, enabled: boolean, today: string): S {
  const stored = state.rolloverPlannerFiles;
  let records = cleanRollovers(stored);
  let next: S = state;
  if (!enabled) {
    records = records.filter((r) => r.filePath !== filePath);
  } else {
    const scope = scopeOfDate(state, today);
    const weekday = weekdayNameOf(today);
    const listed = readScope(state, scope).some((d) => d.day === weekday && d.filePaths.includes(filePath));
    if (!listed) return state;
    next = ensureStoredWeek(state, scope);
    const rules = next.repeatingPlannerFiles.filter((r: RepeatingPlannerFile) => !(r.filePath === filePath && r.day === weekday));
    if (rules.length !== next.repeatingPlannerFiles.length) next = { ...next, repeatingPlannerFiles: rules };
    const existing = records.find((r) => r.filePath === filePath);
    records = existing
      ? records.map((r) => (r.filePath === filePath ? { filePath, lastRolledDate: today } : r))
      : [...records, { filePath, lastRolledDate: today }];
  }
  if (JSON.stringify(records) === JSON.stringify(stored)) return state;
  return { ...next, rolloverPlannerFiles: records };
}
