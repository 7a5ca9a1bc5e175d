// Every reference the saved state keeps to a document or folder follows it
// when it moves or is renamed, by the app or outside it: the sidebar's lists,
// Folders, Project links, folder colours, the files tabs remember, the
// planner's days and rules, boards, pins and resource stand-ins.
// Objects nothing points into are kept as they are, so a change is seen by
// identity and only the keys that changed are written back.
import { isSameOrUnder, remapUnder } from "../../platform/paths";
import { PATH_LISTS } from "../appState/schema";
import { remapByScope, remapList } from "../sidebarLists";

type Record_ = Record<string, unknown>;
interface Move {
  (path: string): string;
  from: string;
  to: string;
}

const isRecord = (value: unknown): value is Record_ => typeof value === "object" && value !== null && !Array.isArray(value);

/** A list changed only when one of its entries did. */
function mapArray(value: unknown, change: (item: unknown) => unknown): unknown {
  if (!Array.isArray(value)) return value;
  let changed = false;
  const out = value.map((item) => {
    const next = change(item);
    if (next !== item) changed = true;
    return next;
  });
  return changed ? out : value;
}

/** Paths moved; a path named twice afterwards stays once, where it was first. */
function pathList(value: unknown, move: Move): unknown {
  if (!Array.isArray(value) || !value.some((item) => typeof item === "string" && isSameOrUnder(item, move.from))) return value;
  return remapList(value.filter((item): item is string => typeof item === "string"), move.from, move.to);
}

function withFields(value: unknown, move: Move, fields: readonly string[], lists: readonly string[] = []): unknown {
  if (!isRecord(value)) return value;
  let out: Record_ | null = null;
  for (const field of fields) {
    const path = value[field];
    if (typeof path === "string" && move(path) !== path) (out ??= { ...value })[field] = move(path);
  }
  for (const field of lists) {
    const list = pathList(value[field], move);
    if (list !== value[field]) (out ??= { ...value })[field] = list;
  }
  return out ?? value;
}

function day(value: unknown, move: Move): unknown {
  const moved = withFields(value, move, [], ["filePaths"]);
  if (!isRecord(moved)) return moved;
  const tasks = mapArray(moved.plannerTasks, (task) => withFields(task, move, ["filePath"]));
  return tasks === moved.plannerTasks ? moved : { ...moved, plannerTasks: tasks };
}

function board(value: unknown, move: Move): unknown {
  if (!isRecord(value)) return value;
  const columns = mapArray(value.columns, (column) => {
    const moved = withFields(column, move, [], ["filePaths"]);
    if (!isRecord(moved)) return moved;
    const taskRefs = mapArray(moved.taskRefs, (ref) => withFields(ref, move, ["filePath"]));
    const cardOrder = mapArray(moved.cardOrder, (card) => withFields(card, move, ["filePath"]));
    return taskRefs === moved.taskRefs && cardOrder === moved.cardOrder ? moved : { ...moved, taskRefs, cardOrder };
  });
  return columns === value.columns ? value : { ...value, columns };
}

/** A Project's folder and its links, kept in step in the links record and the older flat lists. */
function projectPaths(value: unknown, move: Move): unknown {
  const moved = withFields(value, move, ["folderPath"], ["filePaths", "folderPaths"]);
  if (!isRecord(moved)) return moved;
  const links = withFields(moved.links, move, [], ["filePaths", "folderPaths"]);
  return links === moved.links ? moved : { ...moved, links };
}

function recordValues(value: unknown, change: (item: unknown) => unknown): unknown {
  if (!isRecord(value)) return value;
  let changed = false;
  const out = Object.fromEntries(
    Object.entries(value).map(([key, item]) => {
      const next = change(item);
      if (next !== item) changed = true;
      return [key, next];
    }),
  );
  return changed ? out : value;
}

/** Keys that are paths; when two land on the same path, `merge` decides what it keeps. */
function recordKeys(value: unknown, move: Move, merge: (kept: unknown, other: unknown) => unknown = (kept) => kept): unknown {
  if (!isRecord(value) || !Object.keys(value).some((key) => move(key) !== key)) return value;
  const out: Record_ = {};
  for (const [key, item] of Object.entries(value)) {
    const target = move(key);
    out[target] = target in out ? merge(out[target], item) : item;
  }
  return out;
}

const later = (a: unknown, b: unknown) => (typeof a === "number" && typeof b === "number" ? Math.max(a, b) : a);

const REMAPS: Record<string, (value: unknown, move: Move) => unknown> = {
  ...Object.fromEntries(PATH_LISTS.map((key) => [key, pathList])),
  pinnedFiles: pathList,
  currentFolder: (value, move) => (typeof value === "string" ? move(value) : value),
  favoritesByScope: (value, move) =>
    isRecord(value) && Object.values(value).some((list) => pathList(list, move) !== list) ? remapByScope(value as Record<string, string[]>, move.from, move.to) : value,
  inboxSnoozes: (value, move) => recordKeys(value, move, later),
  fileAlarms: (value, move) => {
    if (!isRecord(value)) return value;
    const alarms = recordKeys(value.alarms, move);
    return alarms === value.alarms ? value : { ...value, alarms };
  },
  tableColumnWidths: (value, move) => recordKeys(value, move),
  fileGroups: (value, move) => mapArray(value, (group) => withFields(group, move, ["folderPath"], ["filePaths"])),
  disconnectedGroups: (value, move) => mapArray(value, (group) => withFields(group, move, ["folderPath"], ["filePaths"])),
  projects: (value, move) => mapArray(value, (project) => projectPaths(project, move)),
  folderColors: (value, move) => recordKeys(value, move),
  sidebarLastFiles: (value, move) => recordValues(value, (path) => (typeof path === "string" ? move(path) : path)),
  collectionLastFiles: (value, move) => recordValues(value, (path) => (typeof path === "string" ? move(path) : path)),
  autoLoadFileLinks: (value, move) => mapArray(value, (link) => withFields(link, move, ["filePath"])),
  boards: (value, move) => mapArray(value, (item) => board(item, move)),
  plannerAssignments: (value, move) => mapArray(value, (item) => day(item, move)),
  weeklyPlannerData: (value, move) => recordValues(value, (week) => mapArray(week, (item) => day(item, move))),
  repeatingPlannerFiles: (value, move) => mapArray(value, (rule) => withFields(rule, move, ["filePath"])),
  rolloverPlannerFiles: (value, move) => mapArray(value, (rule) => withFields(rule, move, ["filePath"])),
  pinnedNotes: (value, move) => mapArray(value, (pin) => withFields(pin, move, ["filePath"])),
  pinnedTasks: (value, move) => mapArray(value, (pin) => withFields(pin, move, ["filePath"])),
  pinnedResources: (value, move) => mapArray(value, (pin) => withFields(pin, move, ["filePath"])),
  resourceGhosts: (value, move) => mapArray(value, (ghost) => withFields(ghost, move, ["documentPath", "replacementPath"])),
};

/** The saved keys that name `from` or anything under it, now naming the same place under `to`; only changed keys. */
export function remappedSavedPaths(settings: Readonly<Record_>, from: string, to: string): Record_ {
  const move: Move = Object.assign((path: string) => remapUnder(path, from, to), { from, to });
  const patch: Record_ = {};
  for (const [key, remap] of Object.entries(REMAPS)) {
    if (!(key in settings)) continue;
    const next = remap(settings[key], move);
    if (next !== settings[key]) patch[key] = next;
  }
  return patch;
}
