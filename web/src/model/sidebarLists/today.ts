// The Today list: the documents planned on today's day in today's planner
// scope (pinned ones live in Pinned instead), and the reorder that rewrites
// the day while leaving the entries the list does not show in their places.
import { ensureStoredWeek, readScope, scopeOfDate, weekdayNameOf, writeScope, type PlannerState } from "../planner";

function todayEntries(state: PlannerState, dayKey: string): string[] {
  const weekday = weekdayNameOf(dayKey);
  return readScope(state, scopeOfDate(state, dayKey)).find((day) => day.day === weekday)?.filePaths ?? [];
}

/** Today's documents in the day's order, each once, without the pinned ones. */
export function todayFiles(state: PlannerState, dayKey: string, pinned: ReadonlySet<string>): string[] {
  return [...new Set(todayEntries(state, dayKey))].filter((path) => !pinned.has(path));
}

/**
 * The day after the shown documents took the order `shownOrder`: the slots the
 * shown documents held are filled with them in their new order, every other
 * entry keeps its place. The state itself when nothing changes.
 */
export function reorderToday<S extends PlannerState>(state: S, dayKey: string, shownOrder: readonly string[]): S {
  const scope = scopeOfDate(state, dayKey);
  if (scope.kind === "repeating") return state;
  const weekday = weekdayNameOf(dayKey);
  const entries = todayEntries(state, dayKey);
  const queue = [...new Set(shownOrder)].filter((path) => entries.includes(path));
  const shown = new Set(queue);
  const seen = new Set<string>();
  // A document listed twice moves by its first entry; the second stays put.
  const reordered = entries.map((path) => {
    if (!shown.has(path) || seen.has(path) || queue.length === 0) return path;
    seen.add(path);
    return queue.shift()!;
  });
  if (reordered.every((path, index) => path === entries[index])) return state;
  const stored = ensureStoredWeek(state, scope);
  const week = readScope(stored, scope).map((day) => (day.day === weekday ? { ...day, filePaths: reordered } : day));
  return writeScope(stored, scope, week);
}

/** Documents dropped on Today join the end of today's day, each once. */
export function addToToday<S extends PlannerState>(state: S, dayKey: string, paths: readonly string[]): S {
  const scope = scopeOfDate(state, dayKey);
  const weekday = weekdayNameOf(dayKey);
  const before = todayEntries(state, dayKey);
  const fresh = [...new Set(paths)].filter((path) => !before.includes(path));
  if (fresh.length === 0) return state;
  const stored = ensureStoredWeek(state, scope);
  const week = readScope(stored, scope).map((day) => (day.day === weekday ? { ...day, filePaths: [...day.filePaths, ...fresh] } : day));
  return writeScope(stored, scope, week);
}

/** A Project or Folder planned for today, as the Today list draws it. */
export interface TodayCollection {
  id: string;
  kind: "project" | "group";
  targetId: string;
  name: string;
  /** False for a Folder that is disconnected. */
  available: boolean;
  visibleFilePaths: string[];
  /** The shown files that are also planned today on their own. */
  alreadyPlannedPaths: string[];
  /** Files beyond the shown ones. */
  remainingCount: number;
  /** The collection's place in the day's list. */
  rawIndex: number;
}

interface CollectionRecords {
  projects: readonly { id: string; name: string; filePaths?: readonly string[] }[];
  folders: readonly { id: string; name: string; projectId?: string | null; filePaths: readonly string[] }[];
  disconnected: readonly { id: string; name: string; filePaths: readonly string[] }[];
}

/** At most this many files of a collection show; the rest are counted. */
export const TODAY_COLLECTION_FILES = 20;

/**
 * Today's planned collections in the day's order with the files they hold
 * (those `visible` lets through); a collection whose record is gone is left out.
 */
export function todayCollections(
  state: PlannerState,
  dayKey: string,
  records: CollectionRecords,
  visible: (path: string) => boolean = () => true,
): TodayCollection[] {
  const weekday = weekdayNameOf(dayKey);
  const day = readScope(state, scopeOfDate(state, dayKey)).find((entry) => entry.day === weekday);
  const own = new Set(day?.filePaths ?? []);
  return (day?.collections ?? []).flatMap((ref, rawIndex) => {
    let name: string;
    let files: string[];
    let available = true;
    if (ref.kind === "group") {
      const folder = records.folders.find((candidate) => candidate.id === ref.targetId);
      const gone = folder ? null : records.disconnected.find((candidate) => candidate.id === ref.targetId);
      if (!folder && !gone) return [];
      name = (folder ?? gone)!.name;
      files = [...(folder ?? gone)!.filePaths];
      available = folder !== undefined;
    } else {
      const project = records.projects.find((candidate) => candidate.id === ref.targetId);
      if (!project) return [];
      name = project.name;
      files = [...records.folders.filter((folder) => folder.projectId === project.id).flatMap((folder) => folder.filePaths), ...(project.filePaths ?? [])];
    }
    const shownFiles = [...new Set(files)].filter(visible);
    const visibleFilePaths = shownFiles.slice(0, TODAY_COLLECTION_FILES);
    return [{
      id: ref.id, kind: ref.kind, targetId: ref.targetId, name, available, visibleFilePaths,
      alreadyPlannedPaths: visibleFilePaths.filter((path) => own.has(path)),
      remainingCount: shownFiles.length - visibleFilePaths.length,
      rawIndex,
    }];
  });
}
