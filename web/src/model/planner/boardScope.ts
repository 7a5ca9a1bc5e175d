// Which files a board shows, and the Folder filter and placement rules of
// Project boards.
import type { BoardRecord, FolderRecord, ProjectLayout, ProjectRecord } from "../appState/types";
import { coveringProjects, isVisible, visibilityFilter } from "../projectLayout";
import { boardProjectId } from "../appState/boards";

export const PROJECT_FILES_ITEM = "__project-files__";

export interface BoardScopeContext {
  projects: readonly ProjectRecord[];
  folders: readonly FolderRecord[];
  layout?: Pick<ProjectLayout, "migrationStatus"> | { migrationStatus?: string };
}

/** Organized: the layout says so, or without a status every Project has a folder and every Folder a Project field. */
export function isOrganized(context: BoardScopeContext): boolean {
  const status = context.layout?.migrationStatus;
  if (status !== undefined) return status === "organized";
  return context.projects.every((p) => !!p.folderPath) && context.folders.every((f) => Object.hasOwn(f, "projectId"));
}

export function fileBelongsToProject(path: string, projectId: string, context: BoardScopeContext): boolean {
  if (isOrganized(context)) return coveringProjects(path, context.projects, context.folders).includes(projectId);
  return isVisible(path, visibilityFilter(context.projects, context.folders, [projectId], "additive"));
}

export function boardShowsFile(board: BoardRecord, path: string, context: BoardScopeContext): boolean {
  if (board.groupId !== undefined) return context.folders.some((f) => f.id === board.groupId && f.filePaths.includes(path));
  const projectId = boardProjectId(board, context.projects);
  return projectId === undefined || fileBelongsToProject(path, projectId, context);
}

/** The Folders of a Project: its own when organized, else those the layout assigns to it. */
export function projectFolders(projectId: string, context: BoardScopeContext): FolderRecord[] {
  if (isOrganized(context)) return context.folders.filter((f) => f.projectId === projectId);
  const filter = visibilityFilter(context.projects, context.folders, [projectId], "additive");
  return context.folders.filter((f) => filter.groupIds.has(f.id));
}

export function folderFilterItems(projectId: string, context: BoardScopeContext): string[] {
  return [...projectFolders(projectId, context).map((f) => f.id), PROJECT_FILES_ITEM];
}

type HiddenMap = Record<string, string[]>;

function withHidden(map: HiddenMap, projectId: string, hidden: readonly string[]): HiddenMap {
  const before = map[projectId] ?? [];
  if (before.length === hidden.length && hidden.every((h) => before.includes(h))) return map;
  const { [projectId]: _old, ...rest } = map;
  return hidden.length > 0 ? { ...rest, [projectId]: [...hidden] } : rest;
}

export function toggleHiddenFolder(map: HiddenMap, projectId: string, item: string): HiddenMap {
  const hidden = map[projectId] ?? [];
  return withHidden(map, projectId, hidden.includes(item) ? hidden.filter((h) => h !== item) : [...hidden, item]);
}

export function showOnlyFolder(map: HiddenMap, projectId: string, item: string, items: readonly string[]): HiddenMap {
  return withHidden(map, projectId, items.filter((i) => i !== item));
}

export function showAllFolders(map: HiddenMap, projectId: string): HiddenMap {
  return withHidden(map, projectId, []);
}

/** With some items hidden: a file shows through any shown Folder listing it, or as a Project file when no Folder lists it. */
export function folderFilterShows(path: string, hidden: readonly string[], folders: readonly FolderRecord[]): boolean {
  if (hidden.length === 0) return true;
  const listing = folders.filter((f) => f.filePaths.includes(path));
  if (listing.length === 0) return !hidden.includes(PROJECT_FILES_ITEM);
  return listing.some((f) => !hidden.includes(f.id));
}

export interface FilePlacement {
  folders: readonly FolderRecord[];
  /** The Project's Folders, in order. */
  projectFolderIds: readonly string[];
  hiddenFolderIds?: readonly string[];
  selectedPaths: readonly string[];
  noFallback?: boolean;
}

function insertInto(folder: FolderRecord, path: string, index: number): FolderRecord {
  const rest = folder.filePaths.filter((p) => p !== path);
  const at = Math.max(0, Math.min(index, rest.length));
  const filePaths = [...rest.slice(0, at), path, ...rest.slice(at)];
  return filePaths.every((p, i) => p === folder.filePaths[i]) && filePaths.length === folder.filePaths.length ? folder : { ...folder, filePaths };
}

/** Puts a file added to a Project into one of its Folders; the same list when nothing changes. */
export function placeFileInProjectFolder(path: string, placement: FilePlacement): FolderRecord[] {
  const own = placement.projectFolderIds.map((id) => placement.folders.find((f) => f.id === id)).filter((f): f is FolderRecord => f !== undefined);
  const selected = placement.selectedPaths.filter((p) => p !== path);
  const withSelection = own.find((f) => selected.some((p) => f.filePaths.includes(p)));
  let target: FolderRecord | undefined;
  let index = 0;
  if (withSelection) {
    target = withSelection;
    const rest = target.filePaths.filter((p) => p !== path);
    index = Math.max(...selected.map((p) => rest.indexOf(p))) + 1;
  } else if (!placement.noFallback) {
    const hidden = new Set(placement.hiddenFolderIds ?? []);
    target = own.find((f) => !hidden.has(f.id)) ?? own[0];
  }
  if (!target) return placement.folders as FolderRecord[];
  const updated = insertInto(target, path, index);
  return updated === target ? (placement.folders as FolderRecord[]) : placement.folders.map((f) => (f === target ? updated : f));
}
