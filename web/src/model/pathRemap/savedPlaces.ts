// Where the saved lists name a document, so that it can leave all of them
// (archived, gone) and later come back to exactly those places: Next, Inbox,
// pins, Folders, Project links, folder colours, planner days and rules,
// board cards, snoozes, alarms and the files tabs remember.
// The file tree is not among them: it shows what lies on disk.
import { isSameOrUnder } from "../../platform/paths";
import { PATH_LISTS } from "../appState/schema";

type Record_ = Record<string, unknown>;

/** A step into the saved record: a key, an element found by its `id`, or an index. */
export type PlaceStep = string | number | { id: string };

/** One entry taken out: the list or map holding it, its index or key there, and the entry itself. */
export interface SavedPlace {
  at: PlaceStep[];
  slot: number | string;
  value: unknown;
}

/** The saved keys whose entries may name a document. */
const PLACE_KEYS: readonly string[] = [
  ...PATH_LISTS, "pinnedFiles", "favoritesByScope", "inboxSnoozes", "fileAlarms", "tableColumnWidths", "fileGroups", "disconnectedGroups",
  "projects", "folderColors", "boards", "plannerAssignments", "weeklyPlannerData", "repeatingPlannerFiles", "rolloverPlannerFiles",
  "pinnedNotes", "pinnedTasks", "pinnedResources", "autoLoadFileLinks", "resourceGhosts",
];

/** Maps whose values name a document (the file a tab remembers): the entry leaves with the document. */
const PATH_VALUE_MAPS: readonly string[] = ["sidebarLastFiles", "collectionLastFiles"];

const isRecord = (value: unknown): value is Record_ => typeof value === "object" && value !== null && !Array.isArray(value);
const stepOf = (item: unknown, index: number): PlaceStep => (isRecord(item) && typeof item.id === "string" ? { id: item.id } : index);

/** Picks the paths whose entries leave. */
type Gone = (path: string) => boolean;

/** An entry that is the document itself, or a record about it (a pin, a planned task, a card, a resource stand-in). */
function names(item: unknown, gone: Gone): boolean {
  if (typeof item === "string") return item.startsWith("/") && gone(item);
  if (!isRecord(item)) return false;
  const about = typeof item.filePath === "string" ? item.filePath : item.documentPath;
  return typeof about === "string" && gone(about);
}

function takeOutValues(value: unknown, gone: Gone, at: PlaceStep[], places: SavedPlace[]): unknown {
  if (!isRecord(value)) return value;
  const left = Object.entries(value).filter(([slot, item]) => {
    if (!(typeof item === "string" && item.startsWith("/") && gone(item))) return true;
    places.push({ at, slot, value: item });
    return false;
  });
  return left.length === Object.keys(value).length ? value : Object.fromEntries(left);
}

function takeOut(value: unknown, gone: Gone, at: PlaceStep[], places: SavedPlace[]): unknown {
  if (Array.isArray(value)) {
    let changed = false;
    const kept: unknown[] = [];
    value.forEach((item, index) => {
      if (names(item, gone)) {
        places.push({ at, slot: index, value: item });
        changed = true;
        return;
      }
      const next = takeOut(item, gone, [...at, stepOf(item, index)], places);
      if (next !== item) changed = true;
      kept.push(next);
    });
    return changed ? kept : value;
  }
  if (!isRecord(value)) return value;
  let out: Record_ | null = null;
  for (const [key, item] of Object.entries(value)) {
    if (key.startsWith("/") && gone(key)) {
      places.push({ at, slot: key, value: item });
      out ??= { ...value };
      delete out[key];
      continue;
    }
    const next = takeOut(item, gone, [...at, key], places);
    if (next !== item) (out ??= { ...value })[key] = next;
  }
  return out ?? value;
}

/** Takes `path` and everything under it out of the saved lists; the changed keys and where each entry was. */
export function takeOutSavedPlaces(settings: Readonly<Record_>, path: string): { patch: Record_; places: SavedPlace[] } {
  return takeOutSavedPlacesOf(settings, (named) => isSameOrUnder(named, path));
}

/** Takes out of the saved lists every entry naming a path that `gone` picks; the changed keys and where each entry was. */
export function takeOutSavedPlacesOf(settings: Readonly<Record_>, gone: Gone): { patch: Record_; places: SavedPlace[] } {
  const patch: Record_ = {};
  const places: SavedPlace[] = [];
  for (const key of [...PLACE_KEYS, ...PATH_VALUE_MAPS]) {
    if (!(key in settings)) continue;
    const next = PATH_VALUE_MAPS.includes(key) ? takeOutValues(settings[key], gone, [key], places) : takeOut(settings[key], gone, [key], places);
    if (next !== settings[key]) patch[key] = next;
  }
  return { patch, places };
}

/** Every path the saved lists name, once each, in the order met. */
export function savedPlacePaths(settings: Readonly<Record_>): string[] {
  const met = new Set<string>();
  takeOutSavedPlacesOf(settings, (path) => (met.add(path), false));
  return [...met];
}

function child(container: unknown, step: PlaceStep): { key: string | number; value: unknown } | null {
  if (typeof step === "object") {
    if (!Array.isArray(container)) return null;
    const index = container.findIndex((item) => isRecord(item) && item.id === step.id);
    return index < 0 ? null : { key: index, value: container[index] };
  }
  if (typeof step === "number") return Array.isArray(container) && step < container.length ? { key: step, value: container[step] } : null;
  return isRecord(container) ? { key: step, value: container[step] } : null;
}

function withChild(container: unknown, key: string | number, value: unknown): unknown {
  if (Array.isArray(container)) return container.map((item, index) => (index === key ? value : item));
  return { ...(container as Record_), [key]: value };
}

/** The value with `place` put back; unchanged when what held it is gone. */
function putBack(value: unknown, steps: readonly PlaceStep[], place: SavedPlace): unknown {
  if (steps.length === 0) {
    if (typeof place.slot === "number") {
      const list = Array.isArray(value) ? value : value === undefined ? [] : null;
      if (list === null || list.includes(place.value)) return value;
      const at = Math.min(place.slot, list.length);
      return [...list.slice(0, at), place.value, ...list.slice(at)];
    }
    const map = isRecord(value) ? value : value === undefined ? {} : null;
    return map === null ? value : { ...map, [place.slot]: place.value };
  }
  const found = child(value, steps[0]!);
  if (found === null) return value;
  const next = putBack(found.value, steps.slice(1), place);
  return next === found.value ? value : withChild(value, found.key, next);
}

/** The saved keys with every entry put back where it was (in the order taken out); only changed keys. */
export function restoreSavedPlaces(settings: Readonly<Record_>, places: readonly SavedPlace[]): Record_ {
  const patch: Record_ = {};
  for (const place of places) {
    const [key, ...steps] = place.at;
    if (typeof key !== "string") continue;
    const current = key in patch ? patch[key] : settings[key];
    const next = putBack(current, steps, place);
    if (next !== current) patch[key] = next;
  }
  return patch;
}
