// What the saved state says about a side-panel item that moved to another
// document: its pins (and the pin of a resource's linked note) and, for a
// task, its places on planner days, all pointing at the new document.
import type { PanelArea } from "./columns";
import { PIN_KEYS } from "./pins";

type Data = Record<string, unknown>;
type Ref = { filePath: string };

/** The list with each matching reference moved to `toPath`; the same list when none matched. */
function moved<T extends Ref>(list: unknown, matches: (ref: T) => boolean, toPath: string): unknown {
  if (!Array.isArray(list)) return list;
  let changed = false;
  const next = list.map((ref: T) => {
    if (typeof ref !== "object" || ref === null || !matches(ref)) return ref;
    changed = true;
    return { ...ref, filePath: toPath };
  });
  return changed ? next : list;
}

type Day = { plannerTasks?: unknown };

function movedTasksOfWeek(week: unknown, matches: (ref: { taskId: string } & Ref) => boolean, toPath: string): unknown {
  if (!Array.isArray(week)) return week;
  let changed = false;
  const next = week.map((day: Day) => {
    const tasks = moved(day?.plannerTasks, matches, toPath);
    if (tasks === day?.plannerTasks) return day;
    changed = true;
    return { ...day, plannerTasks: tasks };
  });
  return changed ? next : week;
}

/** The changed keys only. `linkedNoteId` is the note that moved along with a resource. */
export function followItemMove(data: Data, area: PanelArea, itemId: string, fromPath: string, toPath: string, linkedNoteId?: string): Data {
  const patch: Data = {};
  const follow = (key: string, id: string) => {
    const list = patch[key] ?? data[key];
    const next = moved<Ref & { id: string }>(list, (pin) => pin.id === id && pin.filePath === fromPath, toPath);
    if (next !== list) patch[key] = next;
  };
  follow(PIN_KEYS[area], itemId);
  if (area === "resources" && linkedNoteId !== undefined) follow(PIN_KEYS.notes, linkedNoteId);
  if (area !== "tasks") return patch;
  const task = (ref: { taskId: string } & Ref) => ref.taskId === itemId && ref.filePath === fromPath;
  const plan = movedTasksOfWeek(data.plannerAssignments, task, toPath);
  if (plan !== data.plannerAssignments) patch.plannerAssignments = plan;
  const weekly = data.weeklyPlannerData;
  if (typeof weekly === "object" && weekly !== null) {
    const weeks = Object.entries(weekly as Data).map(([key, week]) => [key, movedTasksOfWeek(week, task, toPath)] as const);
    if (weeks.some(([key, week]) => week !== (weekly as Data)[key])) patch.weeklyPlannerData = Object.fromEntries(weeks);
  }
  return patch;
}
