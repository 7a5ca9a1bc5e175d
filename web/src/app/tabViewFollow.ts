// A Folder or Project view follows the sidebar tab: a tab holding one Project
// makes one of that Project's documents current, its remembered one when the
// view lists it, else the first.
import type { SidebarTab } from "../model/sidebarLists";
import type { Group, Project } from "../model/projectLayout";
import type { FileTreeNode } from "../model/appState/types";
import { projectDocumentsInView } from "../views/planner";
import { editorSettingsInForce } from "./window";
import { editorSettingsSource } from "./editorSettingsBinding";
import type { FrameData } from "./applyLoadedState";

const list = <T,>(value: unknown) => (Array.isArray(value) ? (value as T[]) : []);

/** The document the editor's view moves to for the tab; null when the view is the file view or the tab is not one Project's. */
export function tabViewDocument(settings: FrameData, tab: SidebarTab): string | null {
  const view = editorSettingsInForce(editorSettingsSource(settings)).values.view;
  if (view === "file" || tab.projectIds.length !== 1) return null;
  const project = list<Project>(settings.projects).find((candidate) => candidate.id === tab.projectIds[0]);
  if (!project) return null;
  const paths = projectDocumentsInView(view, project, list<FileTreeNode>(settings.fileTree), list<Group>(settings.fileGroups));
  const remembered = (settings.collectionLastFiles as Record<string, unknown> | undefined)?.[`project:${project.id}`];
  return typeof remembered === "string" && paths.includes(remembered) ? remembered : (paths[0] ?? null);
}
