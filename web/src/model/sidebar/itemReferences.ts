// What the saved state says about a side-panel item: its pins (and the pin of
// a resource's linked note), for a resource its Needs sync placeholders and,
// for a task, its places on planner days. They follow an item that moved to
// another document and go with an item deleted for good.
import type { PanelArea } from "./columns";
import { PIN_KEYS } from "./pins";

type Data = Record<string, unknown>;
type Ref = { filePath: string };

/** The list with each matching reference changed (null drops it); the same list when none matched. */
function changedRefs<T extends Ref>(list: unknown, matches: (ref: T) => boolean, change: (ref: T) => T | null): unknown {
  if (!Array.isArray(list)) return list;
  let changed = false;
  const next = list.flatMap((ref: T) => {
    if (typeof ref !== "object" || ref === null || !matches(ref)) return [ref];
    changed = true;
    const kept = change(ref);
    return kept === null ? [] : [kept];
  });
  return changed ? next : list;
}

type Day = { plannerTasks?: unknown };
type TaskRef = { taskId: string } & Ref;

function changedTasksOfWeek(week: unknown, matches: (ref: TaskRef) => boolean, change: (ref: TaskRef) => TaskRef | null): unknown {
  if (!Array.isArray(week)) return week;
  let changed = false;
  const next = week.map((day: Day) => {
    const tasks = changedRefs(day?.plannerTasks, matches, change);
    if (tasks === day?.plannerTasks) return day;
    changed = true;
    return { ...day, plannerTasks: tasks };
  });
  return changed ? next : week;
}

/** The planner's default plan and stored weeks with the matching task references changed; the changed keys only. */
function changedPlannerTasks(data: Data, matches: (ref: TaskRef) => boolean, change: (ref: TaskRef) => TaskRef | null): Data {
  const patch: Data = {};
  const plan = changedTasksOfWeek(data.plannerAssignments, matches, change);
  if (plan !== data.plannerAssignments) patch.plannerAssignments = plan;
  const weekly = data.weeklyPlannerData;
  if (typeof weekly === "object" && weekly !== null) {
    const weeks = Object.entries(weekly as Data).map(([key, week]) => [key, changedTasksOfWeek(week, matches, change)] as const);
    if (weeks.some(([key, week]) => week !== (weekly as Data)[key])) patch.weeklyPlannerData = Object.fromEntries(weeks);
  }
  return patch;
}

type Ghost = { documentPath: string; resourceId: string };

/** The saved placeholders with those of the document's matching resources changed (null drops them); the changed key only. */
function changedGhosts(data: Data, documentPath: string, matches: (resourceId: string) => boolean, change: (ghost: Ghost) => Ghost | null): Data {
  const ghosts = data.resourceGhosts;
  if (!Array.isArray(ghosts)) return {};
  let changed = false;
  const next = ghosts.flatMap((ghost: Ghost) => {
    if (typeof ghost !== "object" || ghost === null || ghost.documentPath !== documentPath || !matches(ghost.resourceId)) return [ghost];
    changed = true;
    const kept = change(ghost);
    return kept === null ? [] : [kept];
  });
  return changed ? { resourceGhosts: next } : {};
}

/** The changed keys only. `linkedNoteId` is the note that moved along with a resource. */
export function followItemMove(data: Data, area: PanelArea, itemId: string, fromPath: string, toPath: string, linkedNoteId?: string): Data {
  const patch: Data = {};
  const toTarget = <T extends Ref>(ref: T): T => ({ ...ref, filePath: toPath });
  const follow = (key: string, id: string) => {
    const list = patch[key] ?? data[key];
    const next = changedRefs<Ref & { id: string }>(list, (pin) => pin.id === id && pin.filePath === fromPath, toTarget);
    if (next !== list) patch[key] = next;
  };
  follow(PIN_KEYS[area], itemId);
  if (area === "resources" && linkedNoteId !== undefined) follow(PIN_KEYS.notes, linkedNoteId);
  if (area === "resources") return { ...patch, ...changedGhosts(data, fromPath, (id) => id === itemId, (ghost) => ({ ...ghost, documentPath: toPath })) };
  if (area !== "tasks") return patch;
  return { ...patch, ...changedPlannerTasks(data, (ref) => ref.taskId === itemId && ref.filePath === fromPath, toTarget) };
}

/** Items of a document deleted for good: their pins go, and a resource's placeholders and a task's places on planner days. The changed keys only. */
export function forgetDeletedItems(data: Data, area: PanelArea, filePath: string, itemIds: readonly string[]): Data {
  if (itemIds.length === 0) return {};
  const ids = new Set(itemIds);
  const patch: Data = {};
  const key = PIN_KEYS[area];
  const pins = changedRefs<Ref & { id: string }>(data[key], (pin) => pin.filePath === filePath && ids.has(pin.id), () => null);
  if (pins !== data[key]) patch[key] = pins;
  if (area === "resources") return { ...patch, ...changedGhosts(data, filePath, (id) => ids.has(id), () => null) };
  if (area !== "tasks") return patch;
  return { ...patch, ...changedPlannerTasks(data, (ref) => ref.filePath === filePath && ids.has(ref.taskId), () => null) };
}
