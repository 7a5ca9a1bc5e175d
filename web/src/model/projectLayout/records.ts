// The Project and Folder records this model reads, and their small helpers.
import type { FolderRecord, ProjectLinks, ProjectRecord, RightPanelTab } from "../appState/types";
import { RIGHT_PANEL_TABS } from "../appState/types";

export type Project = Pick<ProjectRecord, "id" | "name"> &
  Partial<Pick<ProjectRecord, "createdAt" | "folderPath" | "links" | "groupIds" | "folderPaths" | "filePaths" | "hiddenRightPanelTabs" | "overviewFile">> & {
    [member: string]: unknown;
  };
export type Group = Pick<FolderRecord, "id" | "name" | "filePaths"> &
  Partial<Pick<FolderRecord, "folderPath" | "projectId" | "color">> & { [member: string]: unknown };

export type LinkTarget = { groupId: string } | { folderPath: string } | { filePath: string };
export type LinkList = "groupIds" | "folderPaths" | "filePaths";

export { FOLDER_COLORS as PROJECT_COLORS } from "../theme/palettes";
export const INBOX_FOLDER = "Inbox";
export const BACKLOG_FOLDER = "Backlog";

export function newProject(id: string, name: string, createdAt: string): ProjectRecord {
  return { id, name, createdAt, links: { groupIds: [], folderPaths: [], filePaths: [] }, groupIds: [], folderPaths: [], filePaths: [] };
}

/** A Project's links, read from the older flat lists when it has no `links`. */
export function linksOf(project: Project): ProjectLinks {
  return project.links ?? { groupIds: project.groupIds ?? [], folderPaths: project.folderPaths ?? [], filePaths: project.filePaths ?? [] };
}

export function targetList(target: LinkTarget): [LinkList, string] {
  if ("groupId" in target) return ["groupIds", target.groupId];
  if ("folderPath" in target) return ["folderPaths", target.folderPath];
  return ["filePaths", target.filePath];
}

export function projectRightPanelTabs(project: Pick<Project, "hiddenRightPanelTabs">): RightPanelTab[] {
  const hidden = new Set(project.hiddenRightPanelTabs ?? []);
  const shown = RIGHT_PANEL_TABS.filter((tab) => !hidden.has(tab));
  return shown.length > 0 ? shown : [...RIGHT_PANEL_TABS];
}

/** The right-panel tabs the selected Projects use: a tab shows while any of them uses it; null when none is selected. */
export function selectedProjectsTabs(projects: readonly Pick<Project, "id" | "hiddenRightPanelTabs">[], selectedIds: readonly string[]): RightPanelTab[] | null {
  const selected = projects.filter((project) => selectedIds.includes(project.id));
  if (selected.length === 0) return null;
  const used = new Set(selected.flatMap((project) => projectRightPanelTabs(project)));
  return RIGHT_PANEL_TABS.filter((tab) => used.has(tab));
}
