// The app-state edits the menus make themselves: the sidebar lists, folder
// colours, Folder membership and order, and the undated planner week. Each
// takes the state record and returns the changed one (the same object when
// nothing changes, so a state cell stays quiet).
import type { CollectionKind, DayAssignment, FolderRecord, WeekdayName } from "../../model/appState";
import { addFileToDay, removeCollection, removeFileFromDay } from "../../model/planner";
import { ALL_SCOPE } from "../../model/sidebarLists";
import type { NextPlace } from "./actions";

export type StateRecord = Record<string, unknown>;
type ListKey = "pinnedFiles" | "recentFiles" | "nextFiles";

const listOf = (state: StateRecord, key: string): string[] => (Array.isArray(state[key]) ? (state[key] as string[]) : []);

function withList(state: StateRecord, key: ListKey, next: string[]): StateRecord {
  const current = listOf(state, key);
  const same = next.length === current.length && next.every((path, index) => path === current[index]);
  return same ? state : { ...state, [key]: next };
}

/** Adds the paths missing from the list at its end, or takes them all out. */
export function setInList(state: StateRecord, key: Exclude<ListKey, "nextFiles">, paths: readonly string[], present: boolean): StateRecord {
  const current = listOf(state, key);
  const next = present ? [...current, ...[...new Set(paths)].filter((path) => !current.includes(path))] : current.filter((path) => !paths.includes(path));
  return withList(state, key, next);
}

/** The "All projects" favourites: the scope list once favourites are kept by scope, else the legacy flat list. */
export function allFavorites(state: StateRecord): string[] {
  const byScope = state.favoritesByScope;
  if (typeof byScope === "object" && byScope !== null && !Array.isArray(byScope)) {
    const list = (byScope as Record<string, unknown>)[ALL_SCOPE];
    return Array.isArray(list) ? list.filter((path): path is string => typeof path === "string") : [];
  }
  return listOf(state, "favoriteFiles");
}

/** Favourites go to the "All projects" scope, as the sidebar's own toggle keeps them. */
export function setFavorite(state: StateRecord, paths: readonly string[], present: boolean): StateRecord {
  const current = allFavorites(state);
  const next = present ? [...current, ...[...new Set(paths)].filter((path) => !current.includes(path))] : current.filter((path) => !paths.includes(path));
  if (next.length === current.length && next.every((path, index) => path === current[index])) return state;
  const byScope = typeof state.favoritesByScope === "object" && state.favoritesByScope !== null ? (state.favoritesByScope as Record<string, unknown>) : {};
  return { ...state, favoritesByScope: { ...byScope, [ALL_SCOPE]: next } };
}

/** Puts the paths, in their order, at the top or bottom of Next, moving any already there. */
export function addToNext(state: StateRecord, paths: readonly string[], place: NextPlace): StateRecord {
  const moved = [...new Set(paths)];
  const rest = listOf(state, "nextFiles").filter((path) => !moved.includes(path));
  return withList(state, "nextFiles", place === "top" ? [...moved, ...rest] : [...rest, ...moved]);
}

export function removeFromNext(state: StateRecord, paths: readonly string[]): StateRecord {
  return withList(state, "nextFiles", listOf(state, "nextFiles").filter((path) => !paths.includes(path)));
}

export function setFolderColor(state: StateRecord, path: string, color: string | null): StateRecord {
  const colors = { ...((state.folderColors as Record<string, string> | undefined) ?? {}) };
  if ((colors[path] ?? null) === color) return state;
  if (color === null) delete colors[path];
  else colors[path] = color;
  return { ...state, folderColors: colors };
}

function withFolder(state: StateRecord, folderId: string, change: (folder: FolderRecord) => FolderRecord): StateRecord {
  const folders = (state.fileGroups as FolderRecord[] | undefined) ?? [];
  let changed = false;
  const next = folders.map((folder) => {
    if (folder.id !== folderId) return folder;
    const updated = change(folder);
    changed ||= updated !== folder;
    return updated;
  });
  return changed ? { ...state, fileGroups: next } : state;
}

export function toggleFolderMembership(state: StateRecord, folderId: string, path: string): StateRecord {
  return withFolder(state, folderId, (folder) => ({
    ...folder,
    filePaths: folder.filePaths.includes(path) ? folder.filePaths.filter((entry) => entry !== path) : [...folder.filePaths, path],
  }));
}

export function removeFromFolder(state: StateRecord, folderId: string, paths: readonly string[]): StateRecord {
  return withFolder(state, folderId, (folder) =>
    folder.filePaths.some((entry) => paths.includes(entry)) ? { ...folder, filePaths: folder.filePaths.filter((entry) => !paths.includes(entry)) } : folder,
  );
}

export function setCollectionColor(state: StateRecord, folderId: string, color: string | null): StateRecord {
  return withFolder(state, folderId, (folder) => {
    if ((folder.color ?? null) === color) return folder;
    const { color: _old, ...rest } = folder;
    return color === null ? (rest as FolderRecord) : { ...rest, color };
  });
}

/** Swaps the Folder with its neighbour; at either end nothing moves. */
export function moveCollection(state: StateRecord, folderId: string, delta: -1 | 1): StateRecord {
  const folders = (state.fileGroups as FolderRecord[] | undefined) ?? [];
  const from = folders.findIndex((folder) => folder.id === folderId);
  const to = from + delta;
  if (from < 0 || to < 0 || to >= folders.length) return state;
  const next = [...folders];
  [next[from], next[to]] = [next[to]!, next[from]!];
  return { ...state, fileGroups: next };
}

function withWeek(state: StateRecord, change: (week: DayAssignment[]) => DayAssignment[]): StateRecord {
  const week = (state.plannerAssignments as DayAssignment[] | undefined) ?? [];
  const next = change(week);
  const same = next.length === week.length && next.every((day, index) => day === week[index]);
  return same ? state : { ...state, plannerAssignments: next };
}

export function togglePlannedFile(state: StateRecord, path: string, day: WeekdayName): StateRecord {
  return withWeek(state, (week) => {
    const planned = week.some((entry) => entry.day === day && entry.filePaths.includes(path));
    return planned ? removeFileFromDay(week, day, path) : addFileToDay(week, day, path);
  });
}

export function togglePlannedCollection(state: StateRecord, kind: CollectionKind, targetId: string, day: WeekdayName): StateRecord {
  return withWeek(state, (week) => {
    const planned = week.some((entry) => entry.day === day && (entry.collections ?? []).some((c) => c.kind === kind && c.targetId === targetId));
    if (planned) return removeCollection(week, kind, targetId, day);
    const collection = { id: `${kind}:${targetId}:${day}`, kind, targetId };
    const at = week.findIndex((entry) => entry.day === day);
    if (at < 0) return [...week, { day, filePaths: [], plannerTasks: [], boardColumns: [], collections: [collection] }];
    return week.map((entry, index) => (index === at ? { ...entry, collections: [...(entry.collections ?? []), collection] } : entry));
  });
}

export function removeCollectionFromPlanner(state: StateRecord, kind: CollectionKind, targetId: string): StateRecord {
  return withWeek(state, (week) => removeCollection(week, kind, targetId));
}
