// Showing a planned Project or Folder in the sidebar: a Folder opens in the
// Folders list, a Project becomes the active one; and showing a document in
// the Project that holds it.
import type { CollectionKind } from "../model/appState";
import { projectIndex, type Group, type Project } from "../model/projectLayout";
import type { FrameController } from "./frameController";

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

export function showCollectionInSidebar(frame: Pick<FrameController, "settings" | "updateSettings">, kind: CollectionKind, targetId: string): void {
  if (kind === "group") {
    const expanded = strings(frame.settings.get().expandedGroups);
    frame.updateSettings({ showLeftSidebar: true, expandedGroups: expanded.includes(targetId) ? expanded : [...expanded, targetId] });
  } else frame.updateSettings({ showLeftSidebar: true, activeProjectIds: [targetId] });
}

/**
 * "Show in Project": the Project holding the document (where it lies, else
 * the first that links it) becomes the only selected one and its tab current,
 * the Folder listing the document opens, and the document opens. A document
 * of no Project shows under all Projects.
 */
export function showDocumentInProject(frame: Pick<FrameController, "settings" | "updateSettings" | "sidebar">, path: string): void {
  const settings = frame.settings.get();
  const projects = (Array.isArray(settings.projects) ? settings.projects : []) as Project[];
  const groups = (Array.isArray(settings.fileGroups) ? settings.fileGroups : []) as Group[];
  const index = projectIndex(projects, groups);
  const projectId = index.physicalProjectId(path) ?? index.effectiveProjectIds(path)[0] ?? null;
  const expanded = strings(settings.expandedGroups);
  const holders = groups.filter((group) => group.filePaths.includes(path) && !expanded.includes(group.id)).map((group) => group.id);
  frame.updateSettings({
    showLeftSidebar: true,
    activeProjectIds: projectId === null ? [] : [projectId],
    ...(projectId === null ? {} : { sidebarTabKey: projectId }),
    ...(holders.length > 0 ? { expandedGroups: [...expanded, ...holders] } : {}),
  });
  frame.sidebar.open(path, "group");
}
