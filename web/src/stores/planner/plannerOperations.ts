// The planner's operations over the saved planner lists: moving, copying and
// removing what is planned on days, drops with their repeat rule, tasks from
// the side panel, roll-over, the first day of the week and calendar mode.
// Each change that the user may take back is recorded in the history.
import { newUndoId, type AppHistory } from "../history";
import type { CollectionKind, DayAssignment, PlannerTaskRef, RepeatingPlannerCollection, RepeatingPlannerFile, WeekdayName } from "../../model/appState/types";
import { systemTimeZone } from "../../model/appState";
import { WEEKDAYS } from "../../model/appState/types";
import { addDays, dayKeyInZone } from "../../model/dates";
import {
  copyPlannerItem, ensureStoredWeek, movePlannerItem, readScope, rekeyWeeks, removeCollection, removePlannerItem, scopeOfDate, setRollover, switchCalendarMode,
  weekdayNameOf, weekKeyOf, writeScope, type PlannerList, type PlannerPosition, type PlannerScope, type PlannerState,
} from "../../model/planner";

type Settings = Record<string, unknown>;

/** The lists a planner change may touch, saved and restored together. */
export const PLANNER_KEYS = ["plannerAssignments", "weeklyPlannerData", "repeatingPlannerFiles", "repeatingPlannerCollections", "rolloverPlannerFiles"] as const;

export interface PlannerDeps {
  settings(): Settings;
  updateSettings(patch: Settings): void;
  history: Pick<AppHistory, "record" | "handle">;
  /** The clock (milliseconds); tests pass their own. */
  now(): number;
  /** Random ids for new collection entries. */
  uuid?(): string;
}

/** The question a drop asks when `plannerDropDefault` is `ask`: about a document, or a Project or Folder. */
export interface DropPrompt {
  filePath?: string;
  collection?: { kind: CollectionKind; targetId: string };
  day: WeekdayName;
  /** The first date of the week the file was dropped in, when known. */
  weekStart: string | null;
  x: number;
  y: number;
}

export type DropPromptMode = "once" | "repeat" | "repeatUntil";

const TOASTS = {
  moveFile: "Moved planner file",
  copyFile: "Copied planner file",
  moveTask: "Moved planner task",
  copyTask: "Copied planner task",
  moveColumn: "Moved board column",
} as const;

export class PlannerOperations {
  /** The drop whose prompt is open, with its entry: the answer's repeat rule is undone with the drop. */
  #asked: { prompt: DropPrompt; previous: Settings } | null = null;

  constructor(private readonly deps: PlannerDeps) {}

  #state(): PlannerState {
    return this.deps.settings() as unknown as PlannerState;
  }

  /** Today in the planner's time zone (the system's when none is set). */
  today(): { iso: string; day: WeekdayName } {
    const zone = this.deps.settings().calendarTimezone;
    const inZone = typeof zone === "string" && zone !== "" ? zone : systemTimeZone();
    const iso = dayKeyInZone(this.deps.now(), inZone);
    return { iso, day: weekdayNameOf(iso) };
  }

  /** The scopes shown: the default plan (and the repeating plan beside it), or the dated week at the offset and the next. */
  scopes(weekOffset: number, twoWeeks: boolean): { primary: PlannerScope; secondary: PlannerScope | null } {
    const state = this.#state();
    if (!state.calendarMode) return { primary: { kind: "default" }, secondary: twoWeeks ? { kind: "repeating" } : null };
    const weekKey = weekKeyOf(addDays(this.today().iso, 7 * weekOffset), state.firstDay);
    return { primary: { kind: "week", weekKey }, secondary: twoWeeks ? { kind: "week", weekKey: addDays(weekKey, 7) } : null };
  }

  todayScope(): PlannerScope {
    return scopeOfDate(this.#state(), this.today().iso);
  }

  /** Writes the planner lists that changed; the lists before, or null when nothing changed. */
  #commit(next: PlannerState, extra: Settings = {}): Settings | null {
    const before = this.deps.settings();
    const patch: Settings = { ...extra };
    const previous: Settings = {};
    for (const key of PLANNER_KEYS) {
      if ((next as unknown as Settings)[key] === before[key]) continue;
      patch[key] = (next as unknown as Settings)[key];
      previous[key] = before[key];
    }
    if (Object.keys(patch).length === 0) return null;
    this.deps.updateSettings(patch);
    return previous;
  }

  /** Commits and records the lists as they were; the lists recorded, or null when nothing changed. */
  #snapshot(kind: string, next: PlannerState, toast?: string): Settings | null {
    const previous = this.#commit(next);
    if (!previous) return null;
    this.deps.history.record({ type: "plannerSnapshot", undoId: newUndoId(kind, this.deps.now()), previous }, toast);
    return previous;
  }

  /** A drop that asks: its answer joins what the drop's undo restores. */
  #ask(prompt: DropPrompt, previous: Settings | null): DropPrompt {
    this.#asked = previous ? { prompt, previous } : null;
    return prompt;
  }

  moveFile(filePath: string, source: PlannerPosition, target: PlannerPosition, copy = false): boolean {
    const change = copy ? copyPlannerItem : movePlannerItem;
    return this.#snapshot(copy ? "file-copy" : "file-move", change(this.#state(), "filePaths", source, target, filePath), copy ? TOASTS.copyFile : TOASTS.moveFile) !== null;
  }

  moveTask(taskId: string, source: PlannerPosition, target: PlannerPosition, copy = false): boolean {
    const change = copy ? copyPlannerItem : movePlannerItem;
    return this.#snapshot(copy ? "task-copy" : "task-move", change(this.#state(), "plannerTasks", source, target, taskId), copy ? TOASTS.copyTask : TOASTS.moveTask) !== null;
  }

  moveBoardColumn(refId: string, source: PlannerPosition, target: PlannerPosition): boolean {
    return this.#snapshot("column-move", movePlannerItem(this.#state(), "boardColumns", source, target, refId), TOASTS.moveColumn) !== null;
  }

  /** One day's entry of a scope changed, for Undo; only that entry is replaced (made when missing). Answers whether anything changed. */
  mutateDay(change: (entry: DayAssignment) => DayAssignment, day: WeekdayName, scope: PlannerScope): boolean {
    if (scope.kind === "repeating" || !WEEKDAYS.includes(day)) return false;
    const next = ensureStoredWeek(this.#state(), scope);
    const week = readScope(next, scope);
    const entry = week.find((d) => d.day === day);
    const changed = change(entry ?? { day, filePaths: [], plannerTasks: [], boardColumns: [] });
    if (changed === entry) return false;
    return this.#snapshot("day-edit", writeScope(next, scope, entry ? week.map((d) => (d === entry ? changed : d)) : [...week, changed])) !== null;
  }

  /** A board column sent to a day from the board's column menu, for Undo. */
  addBoardColumn(ref: { boardId: string; columnId: string }, day: WeekdayName, scope: PlannerScope): boolean {
    if (scope.kind === "repeating") return false;
    let next = ensureStoredWeek(this.#state(), scope);
    const week = readScope(next, scope);
    next = writeScope(next, scope, week.map((d) => (d.day === day ? { ...d, boardColumns: [...d.boardColumns, { id: `planner-board-col-${this.deps.now()}`, ...ref }] } : d)));
    return this.#snapshot("column-add", next) !== null;
  }

  /**
   * A Project or Folder taken off a day in the planner view. In a dated week
   * it also leaves that weekday of every later stored week, and a repeat rule
   * for that weekday ends the week before (rules starting later go).
   */
  removeCollectionRef(refId: string, source: PlannerPosition, toast = "Removed from Planner"): boolean {
    const state = this.#state();
    const entry = readScope(state, source.scope).find((d) => d.day === source.day)?.collections?.find((c) => c.id === refId);
    if (!entry) return false;
    let next = removePlannerItem(state, "collections", source, refId);
    if (next === state) return false;
    if (source.scope.kind === "week") {
      const key = source.scope.weekKey;
      const weekly = Object.fromEntries(
        Object.entries(next.weeklyPlannerData).map(([k, week]) => [k, k > key ? removeCollection(week, entry.kind, entry.targetId, source.day) : week]),
      );
      const same = (r: RepeatingPlannerCollection) => r.kind === entry.kind && r.targetId === entry.targetId && r.day === source.day;
      // A rule that already ended earlier keeps its end; it must not start repeating again.
      const lastWeek = addDays(key, -7);
      const rules = next.repeatingPlannerCollections.flatMap((r) =>
        !same(r) ? [r] : r.from !== undefined && r.from >= key ? [] : r.until !== undefined && r.until <= lastWeek ? [r] : [{ ...r, until: lastWeek }],
      );
      next = { ...next, weeklyPlannerData: weekly, repeatingPlannerCollections: rules };
    }
    return this.#snapshot("collection-remove", next, toast) !== null;
  }

  /**
   * A Project or Folder added to a day unless the day has it; then, away from
   * Today, the drop default applies as for documents (`ask` answers the prompt to show).
   */
  addCollection(kind: CollectionKind, targetId: string, day: WeekdayName, scope: PlannerScope, options: { onToday?: boolean; x?: number; y?: number } = {}): DropPrompt | null {
    if (scope.kind === "repeating") return null;
    const entry = readScope(this.#state(), scope).find((d) => d.day === day);
    if (!entry || (entry.collections ?? []).some((c) => c.kind === kind && c.targetId === targetId)) return null;
    let next = ensureStoredWeek(this.#state(), scope);
    const id = `planner-collection-${(this.deps.uuid ?? (() => crypto.randomUUID()))()}`;
    next = writeScope(next, scope, readScope(next, scope).map((d) => (d.day === day ? { ...d, collections: [...(d.collections ?? []), { id, kind, targetId }] } : d)));
    const mode = this.deps.settings().plannerDropDefault;
    if (!options.onToday && mode === "repeat") next = withRepeatingCollection(next, { kind, targetId }, day, true);
    const previous = this.#snapshot("collection-add", next, options.onToday ? "Added to Today" : "Added to Planner");
    if (options.onToday || mode !== "ask") return null;
    return this.#ask({ collection: { kind, targetId }, day, weekStart: scope.kind === "week" ? scope.weekKey : null, x: options.x ?? 0, y: options.y ?? 0 }, previous);
  }

  /** A day's Project or Folder entry chosen in a menu: taken off the day when it is there, else added. */
  toggleCollection(kind: CollectionKind, targetId: string, day: WeekdayName, scope: PlannerScope, options: { x?: number; y?: number } = {}): DropPrompt | null {
    if (scope.kind === "repeating") return null;
    const entry = readScope(this.#state(), scope).find((d) => d.day === day);
    const index = (entry?.collections ?? []).findIndex((c) => c.kind === kind && c.targetId === targetId);
    if (index < 0) return this.addCollection(kind, targetId, day, scope, options);
    this.removeCollectionRef(entry!.collections![index]!.id, { scope, day, index }, `Removed from ${day}`);
    return null;
  }

  /** "Add to Today": on today's day in today's scope, without the drop default. */
  addCollectionToToday(kind: CollectionKind, targetId: string): void {
    this.addCollection(kind, targetId, this.today().day, this.todayScope(), { onToday: true });
  }

  /** A Project or Folder taken off today's day from the Today panel. */
  removeCollectionFromToday(refId: string, index: number): boolean {
    return this.removeCollectionRef(refId, { scope: this.todayScope(), day: this.today().day, index }, "Removed from Today");
  }

  /** A Project or Folder taken out of the default plan, every stored week and its repeat rules. */
  removeCollectionEverywhere(kind: CollectionKind, targetId: string): boolean {
    const state = this.#state();
    const weekly = Object.fromEntries(Object.entries(state.weeklyPlannerData).map(([key, week]) => [key, removeCollection(week, kind, targetId)]));
    const changedWeeks = Object.keys(weekly).some((key) => weekly[key] !== state.weeklyPlannerData[key]);
    const rules = state.repeatingPlannerCollections.filter((r) => !(r.kind === kind && r.targetId === targetId));
    const next: PlannerState = {
      ...state,
      plannerAssignments: removeCollection(state.plannerAssignments, kind, targetId),
      ...(changedWeeks ? { weeklyPlannerData: weekly } : {}),
      ...(rules.length !== state.repeatingPlannerCollections.length ? { repeatingPlannerCollections: rules } : {}),
    };
    return this.#snapshot("collection-remove", next, "Removed from all days") !== null;
  }

  /** Roll-over on or off for documents on today's day, as of today. */
  setRollover(filePaths: readonly string[], enabled: boolean): void {
    const today = this.today().iso;
    this.#commit(filePaths.reduce((state, path) => setRollover(state, path, enabled, today), this.#state()));
  }

  /** The file menu's "Remove from Planner": each document leaves that day of the scope. */
  removeFiles(filePaths: readonly string[], day: WeekdayName, scope: PlannerScope): void {
    for (const filePath of filePaths) {
      const index = readScope(this.#state(), scope).find((d) => d.day === day)?.filePaths.indexOf(filePath) ?? -1;
      if (index >= 0) this.removeFile(filePath, { scope, day, index });
    }
  }

  /** Removing a board column reference is not recorded. */
  removeBoardColumn(refId: string, source: PlannerPosition): boolean {
    return this.#commit(removePlannerItem(this.#state(), "boardColumns", source, refId)) !== null;
  }

  removeFile(filePath: string, source: PlannerPosition): boolean {
    const state = this.#state();
    let next = removePlannerItem(state, "filePaths", source, filePath);
    if (next === state) return false;
    const today = this.today();
    const onToday = source.day === today.day && sameScope(source.scope, this.todayScope());
    const rollover = onToday ? state.rolloverPlannerFiles.find((r) => r.filePath === filePath) ?? null : null;
    if (rollover) next = { ...next, rolloverPlannerFiles: next.rolloverPlannerFiles.filter((r) => r.filePath !== filePath) };
    this.#commit(next);
    this.deps.history.record({ type: "plannerFileRemove", day: source.day, index: source.index, filePath, scope: source.scope, rollover }, "Removed from Planner");
    return true;
  }

  removeTask(taskId: string, filePath: string, source: PlannerPosition): boolean {
    const state = this.#state();
    const next = removePlannerItem(state, "plannerTasks", source, taskId);
    if (next === state) return false;
    this.#commit(next);
    this.deps.history.record({ type: "plannerTaskRemove", day: source.day, index: source.index, plannerTask: { taskId, filePath }, scope: source.scope }, "Removed task from Planner");
    return true;
  }

  /** A task from the side panel lands at the end of the day in that scope. */
  addTask(task: PlannerTaskRef, day: WeekdayName, scope: PlannerScope): boolean {
    if (scope.kind === "repeating") return false;
    let next = ensureStoredWeek(this.#state(), scope);
    const week = readScope(next, scope);
    const entry = week.find((d) => d.day === day);
    if (!entry || entry.plannerTasks.some((t) => t.taskId === task.taskId && t.filePath === task.filePath)) return false;
    const index = entry.plannerTasks.length;
    next = writeScope(next, scope, week.map((d) => (d === entry ? { ...d, plannerTasks: [...d.plannerTasks, { ...task }] } : d)));
    this.#commit(next);
    this.deps.history.record({ type: "plannerTaskAdd", day, index, plannerTask: { ...task }, scope }, "Added task to Planner");
    return true;
  }

  /**
   * A document dropped on a day: added at the end unless it is there. Away
   * from Today the drop default then applies; `ask` answers the prompt to show.
   */
  dropFile(filePath: string, day: WeekdayName, scope: PlannerScope, options: { onToday?: boolean; x?: number; y?: number } = {}): DropPrompt | null {
    if (scope.kind === "repeating") return null;
    let next = ensureStoredWeek(this.#state(), scope);
    const week = readScope(next, scope);
    const entry = week.find((d) => d.day === day);
    if (!entry || entry.filePaths.includes(filePath)) return null;
    next = writeScope(next, scope, week.map((d) => (d === entry ? { ...d, filePaths: [...d.filePaths, filePath] } : d)));
    const mode = this.deps.settings().plannerDropDefault;
    if (!options.onToday && mode === "repeat") next = withRepeating(next, [filePath], day, true);
    const previous = this.#snapshot("file-drop", next, options.onToday ? "Added file to Today" : "Added file to Planner");
    if (options.onToday || mode !== "ask") return null;
    return this.#ask({ filePath, day, weekStart: scope.kind === "week" ? scope.weekKey : null, x: options.x ?? 0, y: options.y ?? 0 }, previous);
  }

  /**
   * The prompt's answer: once changes nothing more; the others make the
   * document repeat on that weekday, undone together with the drop.
   */
  answerDropPrompt(prompt: DropPrompt, mode: DropPromptMode, untilIsoDate?: string): void {
    const asked = this.#asked?.prompt === prompt ? this.#asked : null;
    this.#asked = null;
    if (mode === "once") return;
    const bounds =
      mode === "repeatUntil" && untilIsoDate
        ? { ...(prompt.weekStart ? { from: prompt.weekStart } : {}), until: weekKeyOf(untilIsoDate, this.#state().firstDay) }
        : {};
    const state = this.#state();
    const next = prompt.collection
      ? withRepeatingCollection(state, prompt.collection, prompt.day, true, bounds)
      : prompt.filePath !== undefined ? withRepeating(state, [prompt.filePath], prompt.day, true, bounds) : state;
    if (!asked) {
      this.#snapshot("drop-repeat", next);
      return;
    }
    // The drop's entry keeps the lists as they were before the drop; those it did not touch are added as they are now.
    const previous = this.#commit(next) ?? {};
    for (const [key, value] of Object.entries(previous)) if (!(key in asked.previous)) asked.previous[key] = value;
  }

  setRepeating(filePaths: readonly string[], day: WeekdayName, enabled: boolean): void {
    this.#commit(withRepeating(this.#state(), filePaths, day, enabled));
  }

  /** Takes documents off today's day, each recorded for Undo. */
  removeFromToday(filePaths: readonly string[]): void {
    const scope = this.todayScope();
    const day = this.today().day;
    for (const path of filePaths) {
      const index = readScope(this.#state(), scope).find((d) => d.day === day)?.filePaths.indexOf(path) ?? -1;
      if (index >= 0) this.removeFile(path, { scope, day, index });
    }
  }

  /** A new first day re-keys the dated weeks; whatever weekday is stored is honoured. */
  setFirstDay(firstDay: string): void {
    const state = this.#state();
    if (state.firstDay === firstDay) return;
    const next = rekeyWeeks(state, firstDay);
    this.#commit(next, { firstDay });
  }

  setCalendarMode(on: boolean): void {
    const state = this.#state();
    const next = switchCalendarMode(state, on, this.today().iso);
    if (next === state) return;
    this.#commit(next, { calendarMode: on });
  }

  /** Moves each rolled-over document still on its last day to today, once per day. */
  rollOver(): void {
    const state = this.#state();
    const today = this.today().iso;
    let next = state;
    for (const record of state.rolloverPlannerFiles) {
      if (record.lastRolledDate === today || record.lastRolledDate > today) continue;
      const fromScope = scopeOfDate(next, record.lastRolledDate);
      const fromDay = weekdayNameOf(record.lastRolledDate);
      const index = readScope(next, fromScope).find((d) => d.day === fromDay)?.filePaths.indexOf(record.filePath) ?? -1;
      if (index < 0) continue;
      const toScope = scopeOfDate(next, today);
      const toDay = weekdayNameOf(today);
      const length = readScope(next, toScope).find((d) => d.day === toDay)?.filePaths.length ?? 0;
      next = movePlannerItem(next, "filePaths", { scope: fromScope, day: fromDay, index }, { scope: toScope, day: toDay, index: length }, record.filePath);
      next = { ...next, rolloverPlannerFiles: next.rolloverPlannerFiles.map((r) => (r.filePath === record.filePath ? { ...r, lastRolledDate: today } : r)) };
    }
    if (next !== state) this.#commit(next);
  }

  /** Undo of the recorded removals and additions; the returned function takes the handlers out. */
  installHistory(): () => void {
    const { history } = this.deps;
    const insert = (scope: unknown, day: string, list: PlannerList, index: number, item: unknown) => {
      const at = scope as PlannerScope;
      let next = ensureStoredWeek(this.#state(), at);
      const week = readScope(next, at);
      next = writeScope(
        next,
        at,
        week.map((d) => {
          if (d.day !== day) return d;
          const items = [...((d[list] as unknown[] | undefined) ?? [])];
          items.splice(Math.max(0, Math.min(index, items.length)), 0, item);
          return { ...d, [list]: items };
        }),
      );
      return next;
    };
    const removals = [
      history.handle("plannerFileRemove", (entry) => {
        let next = insert(entry.scope, entry.day, "filePaths", entry.index, entry.filePath);
        const rollover = entry.rollover as { filePath: string; lastRolledDate: string } | null;
        // A roll-over the document got since is newer than the recorded one.
        if (rollover && !next.rolloverPlannerFiles.some((r) => r.filePath === rollover.filePath)) {
          next = { ...next, rolloverPlannerFiles: [...next.rolloverPlannerFiles, rollover] };
        }
        return this.#commit(next) !== null;
      }),
      history.handle("plannerTaskRemove", (entry) => this.#commit(insert(entry.scope, entry.day, "plannerTasks", entry.index, entry.plannerTask)) !== null),
      history.handle("plannerTaskAdd", (entry) => {
        const task = entry.plannerTask as PlannerTaskRef;
        const scope = entry.scope as PlannerScope;
        const week = readScope(this.#state(), scope);
        const next = writeScope(
          this.#state(),
          scope,
          week.map((d) => (d.day === entry.day ? { ...d, plannerTasks: d.plannerTasks.filter((t) => !(t.taskId === task.taskId && t.filePath === task.filePath)) } : d)),
        );
        return this.#commit(next) !== null;
      }),
    ];
    return () => {
      for (const remove of removals) remove();
    };
  }
}

function sameScope(a: PlannerScope, b: PlannerScope): boolean {
  return a.kind === b.kind && (a.kind !== "week" || a.weekKey === (b as { weekKey: string }).weekKey);
}

/** Repeat rules for documents on a weekday: enabling adds or updates them and ends their roll-over; disabling removes them. */
function withRepeating<S extends PlannerState>(state: S, filePaths: readonly string[], day: WeekdayName, enabled: boolean, bounds: { from?: string; until?: string } = {}): S {
  if (!WEEKDAYS.includes(day)) return state;
  const paths = new Set(filePaths);
  const others = state.repeatingPlannerFiles.filter((r) => !(paths.has(r.filePath) && r.day === day));
  if (!enabled) return others.length === state.repeatingPlannerFiles.length ? state : { ...state, repeatingPlannerFiles: others };
  const rules: RepeatingPlannerFile[] = [...others, ...[...paths].map((filePath) => ({ filePath, day, ...bounds }))];
  return {
    ...state,
    repeatingPlannerFiles: rules,
    rolloverPlannerFiles: state.rolloverPlannerFiles.filter((r) => !paths.has(r.filePath)),
  };
}

/** A repeat rule for a Project or Folder on a weekday: added or updated, or removed. */
function withRepeatingCollection<S extends PlannerState>(
  state: S,
  target: { kind: CollectionKind; targetId: string },
  day: WeekdayName,
  enabled: boolean,
  bounds: { from?: string; until?: string } = {},
): S {
  if (!WEEKDAYS.includes(day)) return state;
  const others = state.repeatingPlannerCollections.filter((r) => !(r.kind === target.kind && r.targetId === target.targetId && r.day === day));
  if (!enabled) return others.length === state.repeatingPlannerCollections.length ? state : { ...state, repeatingPlannerCollections: others };
  return { ...state, repeatingPlannerCollections: [...others, { kind: target.kind, targetId: target.targetId, day, ...bounds }] };
}
