// The Folder filter of a Project board: which of the Project's Folders (and
// its files outside every Folder) the board shows, kept per Project in
// `boardHiddenFolders`.
import type { BoardRecord, ProjectRecord } from "../../model/appState/types";
import { boardScopeContext } from "./scopeContext";
import { boardProjectId, folderFilterShows, projectFolders, PROJECT_FILES_ITEM, showAllFolders, showOnlyFolder, toggleHiddenFolder } from "../../model/planner";

type Settings = Record<string, unknown>;
type HiddenMap = Record<string, string[]>;
const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export const PROJECT_FILES_LABEL = "Project files";

export interface BoardFolderFilter {
  projectId: string;
  items: { id: string; label: string; shown: boolean }[];
  hidden: string[];
  /** Whether the board shows a file under this filter. */
  shows(path: string): boolean;
}

const hiddenMap = (settings: Settings) => (settings.boardHiddenFolders ?? {}) as HiddenMap;

/** The filter of a Project board; null for the workspace board and Folder boards. */
export function boardFolderFilter(settings: Settings, board: BoardRecord | null): BoardFolderFilter | null {
  if (!board || board.groupId !== undefined) return null;
  const projects = list<ProjectRecord>(settings.projects);
  const projectId = boardProjectId(board, projects);
  const project = projects.find((p) => p.id === projectId);
  if (!projectId || !project) return null;
  const folders = projectFolders(projectId, boardScopeContext(settings));
  const hidden = hiddenMap(settings)[projectId] ?? [];
  const inFolders = new Set(folders.flatMap((f) => f.filePaths));
  const loose = [...(project.filePaths ?? []), ...(project.links?.filePaths ?? [])].some((path) => !inFolders.has(path));
  const items = folders.map((f) => ({ id: f.id, label: f.name, shown: !hidden.includes(f.id) }));
  if (loose || hidden.includes(PROJECT_FILES_ITEM)) items.push({ id: PROJECT_FILES_ITEM, label: PROJECT_FILES_LABEL, shown: !hidden.includes(PROJECT_FILES_ITEM) });
  return { projectId, items, hidden, shows: (path) => folderFilterShows(path, hidden, folders) };
}

export type FolderFilterChange = { kind: "toggle"; item: string } | { kind: "only"; item: string } | { kind: "all" };

/** The hidden lists after a change of one Project's filter (the same map when nothing changed). */
export function changeFolderFilter(settings: Settings, filter: BoardFolderFilter, change: FolderFilterChange): HiddenMap {
  const map = hiddenMap(settings);
  if (change.kind === "toggle") return toggleHiddenFolder(map, filter.projectId, change.item);
  if (change.kind === "only") return showOnlyFolder(map, filter.projectId, change.item, filter.items.map((item) => item.id));
  return showAllFolders(map, filter.projectId);
}
