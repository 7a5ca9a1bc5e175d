// Where the sidebar puts a new document (the new-file command, a tab's New
// File): the folder of a Project the current tab selects, else a Folder the
// list shows, right after the current document or at the Folder's end.
import { visibilityFilter, visibilityModeOf, type Group, type Project } from "../model/projectLayout";
import { parentPath } from "../platform/paths";
import type { FolderTarget } from "../stores/activation";
import { sidebarFolders } from "../views/sidebar/sidebarData";

export interface NewFilePlaces {
  settings: Record<string, unknown>;
  /** The Projects the sidebar's current tab selects. */
  tabProjectIds: readonly string[];
  activeFile: string | null;
}

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** The Folders the list shows for the tab: its own, then those its Projects link to. */
function shownFolders({ settings, tabProjectIds }: NewFilePlaces) {
  const layout = settings.projectLayout as { migrationStatus?: string } | undefined;
  const scope = visibilityFilter(list<Project>(settings.projects), list<Group>(settings.fileGroups), tabProjectIds, visibilityModeOf(layout));
  const { folders, linked } = sidebarFolders(settings, scope, tabProjectIds, false);
  return [...folders, ...linked.map((entry) => entry.folder)];
}

/**
 * The folder of the current document when it lies directly in a selected
 * Project's folder outside every shown Folder; else the folder of the one
 * selected Project while the list shows no Folder; else none.
 */
export function projectNewFileFolder(places: NewFilePlaces): string | null {
  const selected = list<Project>(places.settings.projects).filter((project) => places.tabProjectIds.includes(project.id) && !!project.folderPath);
  if (selected.length === 0) return null;
  const folders = shownFolders(places);
  const current = places.activeFile;
  if (current !== null && !folders.some((folder) => folder.filePaths.includes(current))) {
    const parent = parentPath(current);
    if (selected.some((project) => project.folderPath === parent)) return parent;
  }
  return places.tabProjectIds.length === 1 && folders.length === 0 ? selected[0]!.folderPath! : null;
}

/** Right after the current document in the shown Folder that lists it, else at the end of the first shown Folder. */
export function groupNewFileTarget(places: NewFilePlaces): FolderTarget | null {
  const folders = shownFolders(places);
  const current = places.activeFile;
  const holder = current === null ? undefined : folders.find((folder) => folder.filePaths.includes(current));
  const folder = holder ?? folders[0];
  if (!folder) return null;
  const record = list<Group>(places.settings.fileGroups).find((group) => group.id === folder.id);
  return {
    groupId: folder.id,
    folder: record?.folderPath ?? "",
    index: holder && current !== null ? holder.filePaths.indexOf(current) + 1 : folder.filePaths.length,
  };
}
